#!/usr/bin/env python3
"""Writes the Windows-to-IANA zone table as a C++ string constant holding one
JSON object, from CLDR's windowsZones.xml (territory "001" rows, in file order).

usage: gen_windows_zones.py windowsZones.xml out.inc
"""
import json
import sys
import xml.etree.ElementTree as ET

EXPECTED_PAIRS = 139


def main() -> int:
    source, out = sys.argv[1], sys.argv[2]
    pairs = []
    seen = set()
    for node in ET.parse(source).getroot().iter("mapZone"):
        if node.get("territory") != "001":
            continue
        windows, iana = node.get("other"), node.get("type")
        if windows in seen:
            sys.exit(f"{source}: {windows!r} listed twice")
        seen.add(windows)
        pairs.append((windows, iana))
    table = dict(pairs)
    # The table this program expects: Yukon already listed, India still on
    # the old link name. Another CLDR release gives another table.
    if (len(pairs) != EXPECTED_PAIRS or "Yukon Standard Time" not in table
            or table.get("India Standard Time") != "Asia/Calcutta"):
        sys.exit(f"{source}: unexpected CLDR windowsZones release ({len(pairs)} world pairs)")
    text = json.dumps(table, ensure_ascii=True, separators=(",", ":"))
    with open(out, "w", encoding="utf-8") as f:
        f.write("// Generated from CLDR windowsZones.xml by gen_windows_zones.py; do not edit.\n")
        f.write(f"inline constexpr std::size_t kWindowsZonePairCount = {len(pairs)};\n")
        f.write("inline constexpr std::string_view kWindowsZonesJson = R\"zones(")
        f.write(text)
        f.write(")zones\";\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
