"""The picture files the end-to-end tests read and write, without libraries
beyond Python's own: PNG (8-bit RGB or RGBA, not interlaced) and the XWD file
in which Xvfb keeps its screen (-fbdir). A picture is (width, height,
channels, rows), each row a bytearray of width * channels bytes."""
import struct
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad checksum in " + kind.decode())
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("not an 8-bit RGB(A) picture")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        unfilter(kind, line, prev, channels)
        rows.append(line)
        prev = line
    return width, height, channels, rows


def unfilter(kind, line, prev, channels):
    if kind == 0:
        return
    if kind == 2:
        line[:] = bytes((x + b) & 255 for x, b in zip(line, prev))
        return
    for x in range(len(line)):
        a = line[x - channels] if x >= channels else 0
        b, c = prev[x], prev[x - channels] if x >= channels else 0
        if kind == 1:
            line[x] = (line[x] + a) & 255
        elif kind == 3:
            line[x] = (line[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255


def write_png(path, picture):
    width, height, channels, rows = picture
    raw = b"".join(b"\0" + bytes(row) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2 if channels == 3 else 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) +
                chunk(b"IEND", b""))


# The XWD file header: 25 big-endian 32-bit fields, the window's name after
# them (up to header_size), then ncolors colour entries of 12 bytes each.
XWD_FIELDS = ("header_size file_version pixmap_format pixmap_depth width height xoffset byte_order "
              "bitmap_unit bitmap_bit_order bitmap_pad bits_per_pixel bytes_per_line visual_class "
              "red_mask green_mask blue_mask bits_per_rgb colormap_entries ncolors window_width "
              "window_height window_x window_y window_border_width").split()
XWD_ZPIXMAP = 2


def read_xwd(path):
    """A 32-bit ZPixmap XWD file as an RGB picture."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 100:
        raise ValueError("too short for an XWD header")
    h = dict(zip(XWD_FIELDS, struct.unpack(">25I", data[:100])))
    if h["file_version"] != 7 or h["pixmap_format"] != XWD_ZPIXMAP or h["bits_per_pixel"] != 32:
        raise ValueError("not a 32-bit ZPixmap XWD file (version %(file_version)d, format %(pixmap_format)d, "
                         "%(bits_per_pixel)d bits a pixel)" % h)
    width, height, stride = h["width"], h["height"], h["bytes_per_line"]
    start = h["header_size"] + 12 * h["ncolors"]
    if len(data) < start + stride * height:
        raise ValueError("XWD file ends before its last row")
    order = "<" if h["byte_order"] == 0 else ">"
    shifts = [(mask & -mask).bit_length() - 1 for mask in (h["red_mask"], h["green_mask"], h["blue_mask"])]
    rows = []
    for y in range(height):
        pixels = struct.unpack_from(order + "%dI" % width, data, start + y * stride)
        row = bytearray(width * 3)
        for channel, shift in enumerate(shifts):
            row[channel::3] = bytes((p >> shift) & 255 for p in pixels)
        rows.append(row)
    return width, height, 3, rows
