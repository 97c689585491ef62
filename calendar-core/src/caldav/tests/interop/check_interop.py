#!/usr/bin/python3
"""Compares our iCalendar reading and writing with an independent reader.

python3-icalendar reads the hand-written fixtures and the resources our
writer produces; recurring_ical_events expands the series. Our side comes
from ics_interop_tool as JSON. Exit status 0 when every comparison holds.
"""
import datetime
import json
import pathlib
import re
import subprocess
import sys

import icalendar
import recurring_ical_events

UNTITLED = "（无标题）"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def canonical(value):
    """One comparable text for a date, an aware or a floating date-time."""
    if isinstance(value, datetime.datetime):
        if value.tzinfo is None:
            return "F:" + value.strftime("%Y-%m-%dT%H:%M:%S")
        return "I:" + value.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S")
    return "D:" + value.strftime("%Y-%m-%d")


def canonical_text(text):
    """Our time texts: YYYY-MM-DD, ...Z, ...+hh:mm, or floating."""
    if len(text) == 10:
        return "D:" + text
    if text.endswith("Z"):
        text = text[:-1] + "+00:00"
    if re.search(r"[+-]\d\d:\d\d$", text):
        return canonical(datetime.datetime.fromisoformat(text))
    return "F:" + text


def their_end(event, start):
    if "DTEND" in event:
        return event.decoded("DTEND")
    if "DURATION" in event:
        duration = event.decoded("DURATION")
        if isinstance(start, datetime.datetime):
            return start + duration if duration > datetime.timedelta(0) else start
        return start + max(datetime.timedelta(days=1), datetime.timedelta(days=-(-duration // datetime.timedelta(days=1))))
    if isinstance(start, datetime.datetime):
        return start
    return start + datetime.timedelta(days=1)


def their_text(event, name):
    value = event.get(name)
    return None if value is None else str(value)


def their_attendees(event):
    values = event.get("ATTENDEE")
    if values is None:
        return []
    if not isinstance(values, list):
        values = [values]
    out = []
    for value in values:
        text = str(value)
        if text.lower().startswith("mailto:"):
            out.append(text[7:].strip())
    return out


def rfc6868(text):
    return re.sub(r"\^(.)", lambda m: {"n": "\n", "'": '"', "^": "^"}.get(m.group(1), m.group(0)), text)


def their_events(calendar):
    events = []
    for event in calendar.walk("VEVENT"):
        start = event.decoded("DTSTART")
        summary = their_text(event, "SUMMARY")
        location = their_text(event, "LOCATION")
        events.append({
            "uid": str(event["UID"]),
            "title": summary if summary and summary.strip() else UNTITLED,
            "start": canonical(start),
            "end": canonical(their_end(event, start)),
            "allDay": not isinstance(start, datetime.datetime),
            "recurrence": canonical(event.decoded("RECURRENCE-ID")) if "RECURRENCE-ID" in event else None,
            "location": location if location and location.strip() else None,
            "description": their_text(event, "DESCRIPTION"),
            "attendees": their_attendees(event),
        })
    return events


def our_events(items):
    return [{
        "uid": e["eventId"],
        "title": e["title"],
        "start": canonical_text(e["start"]),
        "end": canonical_text(e["end"]),
        "allDay": e["allDay"],
        "recurrence": canonical_text(e["originalStartTime"]) if e.get("originalStartTime") else None,
        "location": e.get("location"),
        "description": e.get("description"),
        "attendees": [a["email"] for a in e.get("attendees", [])],
    } for e in items]


def run_tool(tool, *args):
    out = subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def compare_lists(name, ours, theirs):
    check(len(ours) == len(theirs), f"{name}: {len(ours)} events read by us, {len(theirs)} by python-icalendar")
    for mine, other in zip(ours, theirs):
        for key in mine:
            check(mine[key] == other[key], f"{name} {mine['uid']} {key}: ours {mine[key]!r}, theirs {other[key]!r}")


def occurrence_keys(events):
    return sorted((e["start"], e["end"], e["title"]) for e in events)


def upper_case_names(text):
    """The text with every property name, and the component names of BEGIN and END, in upper case."""
    out = []
    for line in text.decode("utf-8").splitlines(keepends=True):
        match = re.match(r"([A-Za-z0-9-]+)([;:])(.*)", line, re.S)
        if match:
            name, separator, rest = match.groups()
            if name.upper() in ("BEGIN", "END") and separator == ":":
                rest = rest.upper()
            line = name.upper() + separator + rest
        out.append(line)
    return "".join(out).encode("utf-8")


def peer_text(path, view):
    """What python-icalendar reads for a fixture: the file as written, or its plain form where the file
    is written in a way that other readers handle and python-icalendar does not (then both must agree
    on the plain form, read from the file as written on our side)."""
    text = path.read_bytes()
    if view is None:
        return text
    if view == "upper-case names":
        return upper_case_names(text)
    for written, plain in view:
        text = text.replace(written.encode("utf-8"), plain.encode("utf-8"))
    return text


def check_fixture(tool, path, window, view=None):
    calendar = icalendar.Calendar.from_ical(peer_text(path, view))
    compare_lists(path.name, our_events(run_tool(tool, "read", str(path))), their_events(calendar))
    if window is None:
        return  # floating times: the series expansion needs instants and refuses them
    start, end = window
    expanded = run_tool(tool, "expand", str(path), start, end)
    if isinstance(expanded, dict):
        failures.append(f"{path.name}: expansion failed: {expanded['error']}")
        return
    lo = datetime.datetime.fromisoformat(start.replace("Z", "+00:00"))
    hi = datetime.datetime.fromisoformat(end.replace("Z", "+00:00"))
    theirs = []
    for event in recurring_ical_events.of(calendar).between(lo, hi):
        s = event.decoded("DTSTART")
        e = their_end(event, s)
        if not isinstance(s, datetime.datetime) and e == s:
            # recurring_ical_events gives a date occurrence without DTEND an end equal
            # to its start; RFC 5545 says such an event lasts one day.
            e = s + datetime.timedelta(days=1)
        summary = their_text(event, "SUMMARY")
        theirs.append({"start": canonical(s), "end": canonical(e),
                       "title": summary if summary and summary.strip() else UNTITLED})
    ours = [{"start": canonical_text(e["start"]), "end": canonical_text(e["end"]), "title": e["title"]}
            for e in expanded]
    check(occurrence_keys(ours) == occurrence_keys(theirs),
          f"{path.name}: occurrences differ\n  ours   {occurrence_keys(ours)}\n  theirs {occurrence_keys(theirs)}")


def check_written(tool):
    for sample in run_tool(tool, "write"):
        name = sample["name"]
        if "error" in sample:
            failures.append(f"{name}: our writer failed: {sample['error']}")
            continue
        ics = sample["ics"]
        for line in ics.split("\r\n")[:-1]:
            check(len(line.encode("utf-8")) <= 75, f"{name}: physical line longer than 75 octets: {line!r}")
        check(ics.endswith("\r\n") and "\n" not in ics.replace("\r\n", ""), f"{name}: line ends are not CR LF")
        calendar = icalendar.Calendar.from_ical(ics)
        expect = sample["expect"]
        events = list(calendar.walk("VEVENT"))
        master = next(e for e in events if "RECURRENCE-ID" not in e)
        check(str(master["UID"]) == expect["uid"], f"{name}: UID {master['UID']!r}")
        if "summary" in expect:
            check(str(master["SUMMARY"]) == expect["summary"], f"{name}: SUMMARY {str(master['SUMMARY'])!r}")
            start = master.decoded("DTSTART")
            check(canonical(start) == canonical_text(expect["start"]), f"{name}: DTSTART {start!r}")
            check(canonical(master.decoded("DTEND")) == canonical_text(expect["end"]), f"{name}: DTEND")
        if "tzid" in expect:
            check(master["DTSTART"].params.get("TZID") == expect["tzid"], f"{name}: TZID {master['DTSTART'].params}")
        for key, prop in (("location", "LOCATION"), ("description", "DESCRIPTION")):
            if key in expect:
                check(str(master.get(prop)) == expect[key], f"{name}: {prop} {str(master.get(prop))!r}")
        if "attendees" in expect:
            check(their_attendees(master) == expect["attendees"], f"{name}: attendees {their_attendees(master)}")
            values = master.get("ATTENDEE")
            names = [rfc6868(v.params.get("CN", "")) for v in (values if isinstance(values, list) else [values])]
            check(names == expect["cn"], f"{name}: CN {names}")
        if "occurrences" in expect:
            found = recurring_ical_events.of(calendar).between(datetime.datetime(2024, 1, 1), datetime.datetime(2025, 1, 1))
            check(len(found) == expect["occurrences"], f"{name}: {len(found)} occurrences")
            if "moved" in expect:
                moved = [e for e in found if str(e.get("SUMMARY")) == expect["moved"]["summary"]]
                check(len(moved) == 1 and canonical(moved[0].decoded("DTSTART")) ==
                      canonical_text(expect["moved"]["start"]), f"{name}: moved occurrence {moved}")
                starts = [canonical(e.decoded("DTSTART")) for e in found]
                check(canonical_text(expect["exdate"]) not in starts, f"{name}: deleted occurrence still there")
                check(canonical_text(expect["moved"]["recurrence_id"]) not in starts,
                      f"{name}: the moved occurrence also stays at its old time")


def main():
    tool, fixtures = sys.argv[1], pathlib.Path(sys.argv[2])
    windows = {
        "google_export.ics": ("2024-03-01T00:00:00Z", "2024-04-01T00:00:00Z"),
        "apple_export.ics": ("2024-10-01T00:00:00Z", "2026-01-01T00:00:00Z"),
        "nextcloud_daily.ics": ("2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z"),
        "thunderbird_floating.ics": None,
        "thunderbird_vendor_zones.ics": ("2024-03-01T00:00:00Z", "2024-04-01T00:00:00Z"),
        "evolution_vendor_zones.ics": ("2024-03-01T00:00:00Z", "2024-04-05T00:00:00Z"),
        "date_onset_zones.ics": ("2024-04-01T00:00:00Z", "2024-05-01T00:00:00Z"),
        "lowercase_names.ics": ("2024-05-01T00:00:00Z", "2024-06-01T00:00:00Z"),
        "google_all_day_rdate.ics": ("2013-12-01T00:00:00Z", "2014-01-01T00:00:00Z"),
    }
    # Each is read on our side as written. python-icalendar 4.0 reads a TZID with a vendor's prefix as
    # floating, refuses a VTIMEZONE onset given as a date, ignores the TZID of a lower-case property
    # and drops a date written with a "Z": it is given the plain form the file stands for.
    peer_views = {
        "thunderbird_vendor_zones.ics": [("/mozilla.org/20070129_1/", "")],
        "evolution_vendor_zones.ics": [("/freeassociation.sourceforge.net/Tzfile/", ""),
                                       ("/freeassociation.sourceforge.net/", "")],
        "date_onset_zones.ics": [("DTSTART;VALUE=DATE:19700101", "DTSTART:19700101T000000"),
                                 ("DTSTART;VALUE=DATE:19701004", "DTSTART:19701004T000000")],
        "lowercase_names.ics": "upper-case names",
        "google_all_day_rdate.ics": [("RDATE:20131212Z", "RDATE;VALUE=DATE:20131212")],
    }
    for path in sorted(fixtures.glob("*.ics")):
        check_fixture(tool, path, windows[path.name], peer_views.get(path.name))
    check_written(tool)
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
