#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 that holds every chunk it forwards for a fixed delay in each
direction (25 ms by default: a 50 ms round trip), in front of a target port. Prints
"READY <port>" once it listens; on SIGTERM it prints, per connection it relayed, the number of
turnarounds (a chunk that flows the other way from the one before it) and ends.

Usage: latency_relay.py TARGET_PORT [DELAY_MS]
"""

import asyncio
import os
import signal
import sys


class Link:
    def __init__(self):
        self.last = None
        self.turnarounds = 0

    def saw(self, direction):
        if self.last is not None and direction != self.last:
            self.turnarounds += 1
        self.last = direction


async def pump(reader, writer, delay, link, direction):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            await writer.drain()

    sender = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(65536)
            link.saw(direction)
            queue.put_nowait((loop.time() + delay, data if data else None))
            if not data:
                break
        await sender
    except (ConnectionError, asyncio.CancelledError):
        sender.cancel()


async def main():
    target = int(sys.argv[1])
    delay = (float(sys.argv[2]) if len(sys.argv) > 2 else 25.0) / 1000.0
    links = []

    async def serve(client_reader, client_writer):
        link = Link()
        links.append(link)
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
        # The local accept costs the client no round trip; on the modelled link the TCP
        # handshake takes one before the client's first byte can leave.
        await asyncio.sleep(2 * delay)
        await asyncio.gather(pump(client_reader, server_writer, delay, link, "up"),
                             pump(server_reader, client_writer, delay, link, "down"),
                             return_exceptions=True)
        client_writer.close()
        server_writer.close()

    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print("READY %d" % server.sockets[0].getsockname()[1], flush=True)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    await stop.wait()
    print("CONNECTIONS %d TURNAROUNDS %s" % (len(links), " ".join(str(link.turnarounds)
                                                                   for link in links)),
          flush=True)
    # Connections still open (a client's kept one) end with the process.
    os._exit(0)


if __name__ == "__main__":
    asyncio.run(main())
