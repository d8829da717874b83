// An XML-RPC server on npm's xmlrpc package under Node.js, for the client's interop tests:
// "echo" returns its parameter unchanged. Takes the node_modules folder the package was
// installed in; listens on 127.0.0.1, prints "READY <port>" once it listens; stops on SIGTERM.
'use strict';
const path = require('path');
const xmlrpc = require(path.join(process.argv[2], 'xmlrpc'));

const server = xmlrpc.createServer({host: '127.0.0.1', port: 0}, () => {
  process.stdout.write('READY ' + server.httpServer.address().port + '\n');
});
server.on('echo', (error, params, callback) => callback(null, params[0]));
process.on('SIGTERM', () => process.exit(0));
