// Hosts as the web engine writes them: a text typed into the gate, and the host (port included)
// of the URL the engine makes of the address the gate prints for it; empty where the engine
// refuses that address. tests/engine holds WebKitGTK to every row, tests/address the program.
#pragma once

namespace engine_hosts {

struct Row {
  const char* typed;
  const char* host;
};

inline constexpr Row kRows[] = {
    // ASCII: lower case only
    {"NAS.Local", "nas.local"},
    {"nas.local.", "nas.local."},
    {"nas_box.local", "nas_box.local"},
    {"-a-.local", "-a-.local"},

    // UTS #46 non-transitional: ς and ß stay, capital Σ maps to σ, capital ẞ to "ss"
    {"λόγος.local", "xn--oxapnm1c.local"},
    {"ΛΌΓΟΣ.local", "xn--oxapnq6b.local"},
    {"ß.local", "xn--zca.local"},
    {"ẞ.local", "ss.local"},
    {"\u212Aas.local", "kas.local"},             // Kelvin sign
    {"\u017Fun.local", "sun.local"},             // long s
    {"\u0131nbox.local", "xn--nbox-kza.local"},  // dotless i
    {"\u0130nbox.local", "xn--inbox-7fd.local"}, // dotted capital I
    {"\uFF2E\uFF41\uFF53.local", "nas.local"},   // fullwidth letters
    {"nas\uFF0Elocal", "nas.local"},             // fullwidth full stop
    {"\u200Bnas.local", "nas.local"},            // zero width space
    {"\uFEFFnas.local", "nas.local"},            // byte order mark
    {"a\u200Db.local", ""},                      // joiner outside its context

    // symbols, emoji and letters newer than IDNA2008's tables
    {"\U0001F600.local", "xn--e28h.local"},
    {"\u2665.local", "xn--g6h.local"},
    {"\U0001E290.local", "xn--7z4h.local"},
    {"\u1100\u1161.local", "xn--o39a.local"}, // Hangul jamo
    {"a!\u03BB.local", "xn--a!-79b.local"},   // ASCII punctuation in a non-ASCII label

    // the hyphen rules and DNS lengths are not the engine's concern
    {"-\u03BB.local", "xn----kmb.local"},
    {"\u03BB-.local", "xn----jmb.local"},
    {"ab--\u03BB.local", "xn--ab---jnd.local"},
    {"-a-.\u0440\u0444", "-a-.xn--p1ai"},
    {"\u03BBaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.local",
     "xn--aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-9i1c."
     "local"}, // a label past 63 bytes

    // refused: invalid punycode, bidi, invalid UTF-8, a "%" in the name
    {"xn--zz.\u03BB", ""},
    {"a\u05D0.local", ""},
    {"%FF.local", ""},
    {"a%25b.local", ""},

    // Cyrillic written raw, in capitals, escaped and as punycode
    {"\u0441\u0435\u0440\u0432\u0435\u0440.local", "xn--b1afb6bcb.local"},
    {"\u0421\u0415\u0420\u0412\u0415\u0420.LOCAL", "xn--b1afb6bcb.local"},
    {"%d1%81%d0%b5%d1%80%d0%b2%d0%b5%d1%80.local", "xn--b1afb6bcb.local"},
    {"XN--B1AFB6BCB.local", "xn--b1afb6bcb.local"},

    // IPv4 in every form the engine reads, and names that end in a number but are none
    {"192.168.1.20", "192.168.1.20"},
    {"0xC0.168.1.20:443", "192.168.1.20"},
    {"0300.0250.1.024", "192.168.1.20"},
    {"3232235796", "192.168.1.20"},
    {"192.168.276", "192.168.1.20"}, // the last part fills the bytes left
    {"1.2.3.4.", "1.2.3.4"},         // one final dot goes, where a name keeps it
    {"192.168.1.256", ""},
    {"1.2.3.09", ""}, // neither octal nor decimal
    {"nas.1", ""},    // a name whose last label is a number must be an IPv4 address
    {"1.nas", "1.nas"},

    // IPv6, no zones
    {"[FD00:0:0::20]:443", "[fd00::20]"},
    {"[::ffff:192.168.1.20]", "[::ffff:c0a8:114]"},
    {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
    {"[fe80::1%25en0]", ""},
    {"[1:2:3:4:5::1.2.3.4]", "[1:2:3:4:5:0:102:304]"},
    {"[1:2:3:4::1.2.3.4]", ""},  // an IPv4 tail after "::" and four groups
    {"[::1:2:3:4:1.2.3.4]", ""}, // the same, "::" first

    // ports: leading zeros and the default go, a port past 65535 refuses
    {"nas.local:08443", "nas.local:8443"},
    {"nas.local:0443", "nas.local"},
    {"nas.local:", "nas.local"},
    {"nas.local:0", "nas.local:0"},
    {"nas.local:65535", "nas.local:65535"},
    {"nas.local:65536", ""},
};

} // namespace engine_hosts
