"""The icons in a Windows program's resources, read from the file itself:
the PE sections, the resource directory, the icon group and its images."""

import struct
import zlib

RT_ICON, RT_GROUP_ICON = 3, 14
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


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
    images = {}
    for size, (bits, image) in icon_resource_images(path, group_id).items():
        if image.startswith(PNG_SIGNATURE):
            images[size] = (bits, decode_png(image, size))
        else:
            images[size] = (bits, decode(image, size) if bits == 32 else None)
    return images


def icon_resource_images(path, group_id=1):
    """The images of an icon group as the program file holds them, by size:
    {size: (bits per pixel, the image's bytes)}, a bitmap or a PNG file."""
    resources = PeResources(open(path, "rb").read())
    group = resources.resources(RT_GROUP_ICON)[group_id]
    icons = resources.resources(RT_ICON)
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    assert kind == 1, "not an icon group"
    images = {}
    for i in range(count):
        width, height, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        assert height == width, f"image {i} is not square"
        images[width or 256] = (bits, icons[icon_id])
    return images


def decode_png(image, size):
    """An 8-bit RGBA PNG image, as decode() gives a bitmap's."""
    at, chunks = len(PNG_SIGNATURE), {}
    while at < len(image):
        length, kind = struct.unpack_from(">I4s", image, at)
        chunks.setdefault(kind, []).append(image[at + 8:at + 8 + length])
        at += 12 + length
    width, height, depth, colour = struct.unpack_from(">IIBB", chunks[b"IHDR"][0])
    assert (width, height, depth, colour) == (size, size, 8, 6), \
        f"a {width} x {height} PNG of depth {depth}, colour type {colour}"
    raw = zlib.decompress(b"".join(chunks[b"IDAT"]))
    stride, rows, previous = 4 * size, [], bytes(4 * size)
    for y in range(size):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up, corner = previous[x], previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                              (abs(guess - corner), 2, corner))[2]
                line[x] = (line[x] + nearest) & 0xFF
        rows.append([tuple(line[4 * x:4 * x + 4]) for x in range(size)])
        previous = bytes(line)
    return rows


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
