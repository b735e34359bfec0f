"""The icons in a Windows program's resources, read from the file itself:
the PE sections, the resource directory, the icon group and its images."""

import struct

RT_ICON, RT_GROUP_ICON = 3, 14


class PeResources:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (112 if magic == 0x20B else 96)
        resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((rva, max(size, raw_size), raw))
        assert resource_rva, "the program has no resources"
        self.root = self.offset(resource_rva)

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise AssertionError(f"RVA {rva:#x} is in no section")

    def entries(self, directory):
        """(id, offset of the entry's target, is a directory) of a resource directory."""
        named, numbered = struct.unpack_from("<12xHH", self.data, directory)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
            yield name, self.root + (target & 0x7FFFFFFF), bool(target & 0x80000000)

    def resources(self, kind):
        """{id: bytes} of every resource of a type, in its first language."""
        found = {}
        for type_id, names, _ in self.entries(self.root):
            if type_id != kind:
                continue
            for name, languages, _ in self.entries(names):
                _, leaf, _ = next(self.entries(languages))
                rva, size = struct.unpack_from("<II", self.data, leaf)
                found[name] = self.data[self.offset(rva):self.offset(rva) + size]
        return found


def icon_images(path, group_id=1):
    """The images of an icon group, by size: {size: (bits per pixel, pixels)},
    pixels as rows, top first, of (r, g, b, a) for a 32-bit image."""
    resources = PeResources(open(path, "rb").read())
    group = resources.resources(RT_GROUP_ICON)[group_id]
    icons = resources.resources(RT_ICON)
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    assert kind == 1, "not an icon group"
    images = {}
    for i in range(count):
        width, height, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        size = width or 256
        images[size] = (bits, decode(icons[icon_id], size) if bits == 32 else None)
        assert height == width, f"image {i} is not square"
    return images


def decode(image, size):
    """A 32-bit icon image (a bitmap of twice its height, colour then mask)."""
    header, width, height, _, bits = struct.unpack_from("<IiiHH", image, 0)
    assert (width, height, bits) == (size, 2 * size, 32), f"a {width} x {height}, {bits}-bit image"
    rows = []
    for y in range(size):
        at = header + 4 * size * (size - 1 - y)
        rows.append([(image[at + 4 * x + 2], image[at + 4 * x + 1], image[at + 4 * x], image[at + 4 * x + 3])
                     for x in range(size)])
    return rows
