# The task list of Evolution Data Server, reached the way any other program
# would, for the reminders suite: "list" prints its tasks as JSON, "add UID
# SUMMARY" creates one. Runs in the test's private D-Bus session.
import gi, json, sys
gi.require_version('ECal', '2.0')
gi.require_version('EDataServer', '1.2')
gi.require_version('ICalGLib', '3.0')
from gi.repository import ECal, EDataServer, ICalGLib
registry = EDataServer.SourceRegistry.new_sync(None)
source = registry.ref_source('system-task-list')
client = ECal.Client.connect_sync(source, ECal.ClientSourceType.TASKS, 4294967295, None)
if sys.argv[1] == 'list':
    ok, comps = client.get_object_list_sync('#t', None)
    print(json.dumps([{'uid': c.get_uid(), 'summary': c.get_summary()} for c in comps]))
else:
    comp = ICalGLib.Component.new_from_string('BEGIN:VTODO\r\nUID:%s\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:%s\r\nEND:VTODO\r\n' % (sys.argv[2], sys.argv[3]))
    ok, uid = client.create_object_sync(comp, ECal.OperationFlags.NONE, None)
    print(json.dumps({'uid': uid}))
