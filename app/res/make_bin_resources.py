#!/usr/bin/env python3
"""Writes the files that Tessaro carries as "bin" resources: the two it writes out to restore the Show Desktop
icon, the shell command file for Windows XP (resource 237) and the shell link for Vista (resource 238), byte by
byte from the Shell Link binary file format; and the registry script that the input-method repair imports
(resource 232).

Usage: make_bin_resources.py <folder> [name ...] (no names: every file)."""
import struct
import sys
import uuid


def scf():
    lines = ['[Shell]', 'Command=2', 'IconFile=explorer.exe,3', '[Taskbar]', 'Command=ToggleDesktop']
    return ''.join(line + '\r\n' for line in lines).encode('ascii')


def guid_bytes(text):
    return uuid.UUID(text).bytes_le


def counted_utf16(text):
    return struct.pack('<H', len(text)) + text.encode('utf-16-le')


def lnk():
    HAS_ID_LIST, HAS_NAME, HAS_ICON_LOCATION, IS_UNICODE = 0x01, 0x04, 0x40, 0x80
    flags = HAS_ID_LIST | HAS_NAME | HAS_ICON_LOCATION | IS_UNICODE  # 0xC5
    header = struct.pack('<I16sIIQQQIiIHHII',
                         0x4C,                                             # HeaderSize
                         guid_bytes('00021401-0000-0000-C000-000000000046'),  # LinkCLSID
                         flags,
                         0,                                                # FileAttributes
                         0, 0, 0,                                          # creation, access, write times
                         0,                                                # FileSize
                         -110,                                             # IconIndex
                         1,                                                # ShowCommand: SW_SHOWNORMAL
                         0, 0, 0, 0)                                       # HotKey, reserved
    assert len(header) == 76
    # One root item naming a shell folder by its class id: size, type 0x1F (root folder), sort index, CLSID.
    item = struct.pack('<HBB16s', 20, 0x1F, 0x50, guid_bytes('3080F90D-D7AD-11D9-BD98-0000947B0257'))
    id_list = item + struct.pack('<H', 0)                                  # terminal item
    target = struct.pack('<H', len(id_list)) + id_list
    name = counted_utf16('@%SystemRoot%\\system32\\shell32.dll,-10113')
    icon = counted_utf16('%SystemRoot%\\system32\\imageres.dll')
    terminal = struct.pack('<I', 0)                                        # no extra data blocks
    return header + target + name + icon + terminal


def imefix():
    """The language bar shown docked (ShowStatus 4) with its desk band (ShowDeskBand 1), and nothing else: the
    two values that no other step repairs. UTF-16LE with a byte-order mark, as regedit writes version 5 files."""
    lines = ['Windows Registry Editor Version 5.00', '',
             '[HKEY_CURRENT_USER\\Software\\Microsoft\\CTF\\LangBar]', '"ShowStatus"=dword:00000004', '',
             '[HKEY_CURRENT_USER\\Software\\Microsoft\\CTF\\MSUTB]', '"ShowDeskBand"=dword:00000001', '']
    return b'\xff\xfe' + ''.join(line + '\r\n' for line in lines).encode('utf-16-le')


if __name__ == '__main__':
    out = sys.argv[1]
    data = {'show_desktop.scf': scf(), 'show_desktop.lnk': lnk(), 'imefix.reg': imefix()}
    assert len(data['show_desktop.scf']) == 79 and len(data['show_desktop.lnk']) == 258
    wanted = sys.argv[2:] or list(data)
    for name in wanted:
        content = data[name]
        with open(f'{out}/{name}', 'wb') as f:
            f.write(content)
