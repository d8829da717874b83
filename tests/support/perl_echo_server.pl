#!/usr/bin/perl
# An XML-RPC server on Perl's RPC::XML (Debian's librpc-xml-perl) for the client's interop
# tests: "echo" returns its parameter unchanged. Listens on 127.0.0.1, prints "READY <port>"
# once it listens; stops on SIGTERM. RPC::XML declares its replies US-ASCII and writes the
# UTF-8 bytes it read.
use strict;
use warnings;
use RPC::XML::Server;

my $server = RPC::XML::Server->new(host => '127.0.0.1', port => 0, no_default => 1);
die "RPC::XML::Server: $server\n" unless ref $server;
$server->add_method({name => 'echo', signature => ['string string', 'struct struct', 'array array'],
                     code => sub { my ($self, $value) = @_; return $value; }});
$| = 1;
print "READY ", $server->port, "\n";
$SIG{TERM} = sub { exit 0 };
$server->server_loop;
