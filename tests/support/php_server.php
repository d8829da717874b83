<?php
// An XML-RPC server on PHP's xmlrpc extension, for the client's interop tests; run it behind
// PHP's built-in web server (php -S 127.0.0.1:PORT php_server.php). Its replies come in the
// extension's default form (iso-8859-1, everything beyond ASCII as character references), or
// as UTF-8 text when the URL's query holds "output=utf-8".
//   record   a key record: empty strings, base64, a date, non-ASCII text, nested values
//   fault    a fault with a non-ASCII text
//   echo     its parameter, as the extension read it

if (!function_exists('xmlrpc_server_create')) {
    http_response_code(500);
    echo "PHP's xmlrpc extension is missing (Debian package php8.2-xmlrpc)\n";
    return;
}

$utf8 = ($_GET['output'] ?? '') === 'utf-8';
// The default form reads the strings as ISO-8859-1, UTF-8 output as UTF-8.
$text = function (string $utf8Text) use ($utf8): string {
    return $utf8 ? $utf8Text : iconv('UTF-8', 'ISO-8859-1', $utf8Text);
};
$typed = function (string $value, string $type) {
    xmlrpc_set_type($value, $type);
    return $value;
};

$server = xmlrpc_server_create();
xmlrpc_server_register_method($server, 'record', function ($method, $params) use ($text, $typed, $utf8) {
    return [
        'keyno' => 65535,
        'caption' => '',
        'owner' => $text("Caf\u{e9} M\u{fc}ller"),
        'currency' => $utf8 ? "\u{20ac}" : '',
        'features' => ['', $text("Caf\u{e9} layouts"), '', 'last'],
        'licence' => $typed('', 'base64'),
        'blob' => $typed("hi\x00\xff", 'base64'),
        'issued' => $typed('20240131T08:05:09', 'datetime'),
        'limits' => ['hard' => 4, 'note' => '', 'ratio' => 0.25, 'active' => true],
        'empty' => [],
    ];
});
xmlrpc_server_register_method($server, 'fault', function ($method, $params) use ($text) {
    return ['faultCode' => 4, 'faultString' => $text("Key 4 withdrawn \u{e9}")];
});
xmlrpc_server_register_method($server, 'echo', function ($method, $params) {
    return $params[0];
});

$options = $utf8 ? ['encoding' => 'utf-8', 'escaping' => 'markup'] : [];
header('Content-Type: text/xml');
echo xmlrpc_server_call_method($server, file_get_contents('php://input'), null, $options);
