'''A disk service for tests, on a private system bus: drives and file systems
that the test plugs in, mounts, refuses to mount and unplugs.

Objects have the shapes the real service gives them: drives under
/org/freedesktop/UDisks2/drives, blocks with a file system under
/org/freedesktop/UDisks2/block_devices, mount points as NUL-terminated byte
strings, and InterfacesAdded / InterfacesRemoved / PropertiesChanged sent as
the real service sends them. The test drives it through the methods below, on
the mock interface of /org/freedesktop/UDisks2.

It also plays a broken or hostile service: answers and signals of any D-Bus
type (a Python expression of dbus-python values, with its signature), a
GetManagedObjects that does not answer, and a Mount that takes its time or
answers nonsense.
'''

import dbus
import dbus.lowlevel
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

DRIVE_IFACE = 'org.freedesktop.UDisks2.Drive'
BLOCK_IFACE = 'org.freedesktop.UDisks2.Block'
FILESYSTEM_IFACE = 'org.freedesktop.UDisks2.Filesystem'
OBJECT_MANAGER_IFACE = 'org.freedesktop.DBus.ObjectManager'
DRIVES = MAIN_OBJ + '/drives/'
BLOCKS = MAIN_OBJ + '/block_devices/'



def raw(expression):
    '''The value a test wrote as a Python expression of dbus-python values.'''
    return eval(expression, {'dbus': dbus})  # pylint: disable=eval-used


def send_raw(connection, message, signature, expression):
    '''Answers `message` with the values of `expression` (a list), typed `signature`.'''
    reply = dbus.lowlevel.MethodReturnMessage(message)
    if signature:
        reply.append(*raw(expression), signature=signature)
    connection.send_message(reply)


@dbus.service.method(OBJECT_MANAGER_IFACE, in_signature='', out_signature='a{oa{sa{sv}}}',
                     async_callbacks=('ok', 'error'), message_keyword='message', connection_keyword='connection')
def get_managed_objects(self, ok, error, message=None, connection=None):
    '''GetManagedObjects as the service answers it, or as the test set it.'''
    # pylint: disable=unused-argument
    if self.silent:
        self.unanswered.append(lambda: get_managed_objects(self, ok, error, message, connection))
        return
    if self.managed_answer:
        send_raw(connection, message, *self.managed_answer)
        return
    ok({dbus.ObjectPath(k): o.props for k, o in mockobject.objects.items() if k.startswith(MAIN_OBJ + '/')})


@dbus.service.method(FILESYSTEM_IFACE, in_signature='a{sv}', out_signature='s',
                     async_callbacks=('ok', 'error'), message_keyword='message', connection_keyword='connection')
def mount(self, options, ok, error, message=None, connection=None):
    '''Mount: refuses, or mounts at mount_target (after mount_delay_ms), or
    answers what the test set.'''
    # pylint: disable=unused-argument
    self.mount_calls += 1

    def finish():
        if self.mount_refusal:
            error(dbus.exceptions.DBusException(self.mount_refusal, name=self.mount_error))
        elif self.mount_answer:
            send_raw(connection, message, *self.mount_answer)
        else:
            self.UpdateProperties(FILESYSTEM_IFACE, {'MountPoints': mount_points(self.mount_target)})
            ok(self.mount_target)
        return False

    if self.mount_delay_ms:
        GLib.timeout_add(self.mount_delay_ms, finish)
    else:
        finish()


def load(mock, parameters):
    # pylint: disable=unused-argument
    mock.AddProperties(MAIN_IFACE, {'Version': dbus.String('2.9.4')})
    mock.silent = False
    mock.unanswered = []
    mock.managed_answer = None
    mock.methods.setdefault(OBJECT_MANAGER_IFACE, {})['GetManagedObjects'] = (
        '', 'a{oa{sa{sv}}}', '', get_managed_objects)


def mount_points(path):
    if not path:
        return dbus.Array([], signature='ay')
    return dbus.Array([dbus.ByteArray(path.encode() + b'\0')], signature='ay')


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='o')
def AddDrive(self, name, connection_bus):
    '''A drive on the given bus ("usb", "sdio", "" for an internal disk).'''
    path = DRIVES + name
    self.AddObject(path, DRIVE_IFACE, {
        'Vendor': dbus.String('Test'),
        'Model': dbus.String(name),
        'Id': dbus.String(name),
        'ConnectionBus': dbus.String(connection_bus),
        'Removable': dbus.Boolean(connection_bus == 'usb'),
        'MediaRemovable': dbus.Boolean(False),
    }, [])
    self.object_manager_emit_added(path)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='sssss', out_signature='o')
def AddFilesystem(self, name, drive, label, mounted_at, mount_target):
    '''A block with a file system labelled `label` on drive `drive` ("" for
    none, as a loop device has), mounted at `mounted_at` ("" for not
    mounted); Mount mounts it at `mount_target`.'''
    path = BLOCKS + name
    self.AddObject(path, BLOCK_IFACE, {
        'Device': dbus.ByteArray(('/dev/' + name).encode() + b'\0'),
        'PreferredDevice': dbus.ByteArray(('/dev/' + name).encode() + b'\0'),
        'Size': dbus.UInt64(4 * 1024 * 1024),
        'IdUsage': dbus.String('filesystem'),
        'IdType': dbus.String('vfat'),
        'IdLabel': dbus.String(label),
        'Drive': dbus.ObjectPath(DRIVES + drive if drive else '/'),
        'HintSystem': dbus.Boolean(not drive),
    }, [])
    block = mockobject.objects[path]
    block.mount_calls = 0
    block.mount_refusal = ''
    block.mount_error = 'org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain'
    block.mount_target = mount_target
    block.mount_delay_ms = 0
    block.mount_answer = None
    block.AddProperties(FILESYSTEM_IFACE, {'MountPoints': mount_points(mounted_at), 'Size': dbus.UInt64(0)})
    block.methods.setdefault(FILESYSTEM_IFACE, {})['Mount'] = ('a{sv}', 's', '', mount)
    block.AddMethod(FILESYSTEM_IFACE, 'Unmount', 'a{sv}', '', '')
    self.object_manager_emit_added(path)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='sss', out_signature='')
def RefuseMount(self, name, error, message):
    '''Mount of block `name` answers the D-Bus error `error` with `message`.'''
    block = mockobject.objects[BLOCKS + name]
    block.mount_error = error
    block.mount_refusal = message


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def SetMountPoint(self, name, mounted_at):
    '''The desktop mounted (or unmounted, with "") block `name`.'''
    mockobject.objects[BLOCKS + name].UpdateProperties(FILESYSTEM_IFACE, {'MountPoints': mount_points(mounted_at)})


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='i')
def MountCalls(self, name):
    '''How often Mount was called on block `name` since it was added.'''
    return mockobject.objects[BLOCKS + name].mount_calls


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def Unplug(self, path):
    '''Removes the object at `path` (a block or a drive), as an unplug does.'''
    self.object_manager_emit_removed(path)
    self.RemoveObject(path)


@dbus.service.method(MOCK_IFACE, in_signature='si', out_signature='')
def SlowMount(self, name, delay_ms):
    '''Mount of block `name` answers after `delay_ms`, as a real kernel takes its time.'''
    mockobject.objects[BLOCKS + name].mount_delay_ms = delay_ms


@dbus.service.method(MOCK_IFACE, in_signature='sss', out_signature='')
def SetMountAnswer(self, name, signature, expression):
    '''Mount of block `name` answers the values of `expression`, typed `signature`.'''
    mockobject.objects[BLOCKS + name].mount_answer = (signature, expression)


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def SetManagedAnswer(self, signature, expression):
    '''GetManagedObjects answers the values of `expression`, typed
    `signature`; an empty signature and expression give the objects again.'''
    self.managed_answer = (signature, expression) if signature or expression else None


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetSilent(self, silent):
    '''While silent, GetManagedObjects keeps the name but does not answer;
    the calls held answer when it speaks again.'''
    self.silent = silent
    if not silent:
        held, self.unanswered = self.unanswered, []
        for answer in held:
            answer()


@dbus.service.method(MOCK_IFACE, in_signature='sssss', out_signature='')
def EmitRaw(self, path, interface, name, signature, expression):
    '''Sends the signal `interface`.`name` from `path` with the values of
    `expression`, typed `signature`, whatever the real service would send.'''
    obj = mockobject.objects.get(path, self)
    message = dbus.lowlevel.SignalMessage(path, interface, name)
    message.append(*raw(expression), signature=signature)
    for location in obj.locations:
        location[0].send_message(message)


@dbus.service.method(MOCK_IFACE, in_signature='ssss', out_signature='')
def SetRawProperty(self, path, interface, name, expression):
    '''The property `interface`.`name` of the object at `path` holds the
    value of `expression` from now on (in GetManagedObjects), without a signal.'''
    mockobject.objects[path].props.setdefault(interface, {})[name] = raw(expression)
