'''A disk service for tests, on a private system bus: drives and file systems
that the test plugs in, mounts, refuses to mount and unplugs.

Objects have the shapes the real service gives them: drives under
/org/freedesktop/UDisks2/drives, blocks with a file system under
/org/freedesktop/UDisks2/block_devices, mount points as NUL-terminated byte
strings, and InterfacesAdded / InterfacesRemoved / PropertiesChanged sent as
the real service sends them. The test drives it through the methods below, on
the mock interface of /org/freedesktop/UDisks2.
'''

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

DRIVE_IFACE = 'org.freedesktop.UDisks2.Drive'
BLOCK_IFACE = 'org.freedesktop.UDisks2.Block'
FILESYSTEM_IFACE = 'org.freedesktop.UDisks2.Filesystem'
DRIVES = MAIN_OBJ + '/drives/'
BLOCKS = MAIN_OBJ + '/block_devices/'

# What Mount does for each block: where it mounts, or the refusal it answers.
MOUNT_CODE = '''
self.mount_calls += 1
if self.mount_refusal:
    raise dbus.exceptions.DBusException(self.mount_refusal, name=self.mount_error)
self.UpdateProperties('org.freedesktop.UDisks2.Filesystem', {
    'MountPoints': dbus.Array([dbus.ByteArray(self.mount_target.encode() + b'\\0')], signature='ay')})
ret = self.mount_target
'''


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {'Version': dbus.String('2.9.4')})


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
    block.AddProperties(FILESYSTEM_IFACE, {'MountPoints': mount_points(mounted_at), 'Size': dbus.UInt64(0)})
    block.AddMethod(FILESYSTEM_IFACE, 'Mount', 'a{sv}', 's', MOUNT_CODE)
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
