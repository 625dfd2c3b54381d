"""The saver's picture as the tests read it.

  Image(width, height, rgb)   a screenshot: pixel(), row(), uniform(), same_rect(),
                              differences(), read_ppm(), from_ppm(), save()
  grid_squares(shot, before, cube, offset)
                              the saver's first cycle read off a screenshot
  cells(shot, desktop, cube, at_least)
                              the cells on the grid once there are enough of them
  colours_without_255(image)  whether no pixel has a component of 255
"""
from pathlib import Path


class Image:
    """An RGB screenshot: pixel(x, y) -> (r, g, b)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def __eq__(self, other):
        return isinstance(other, Image) and (self.width, self.height, self.data) == (other.width, other.height,
                                                                                      other.data)

    __hash__ = None

    @classmethod
    def read_ppm(cls, path):
        return cls.from_ppm(Path(path).read_bytes(), path)

    @classmethod
    def from_ppm(cls, raw, name="the picture"):
        """An Image of a binary PPM's bytes (what grim and the screenshot tools write)."""
        fields, pos = [], 0
        while len(fields) < 4:  # magic, width, height, maximum, with comments skipped
            while raw[pos:pos + 1].isspace():
                pos += 1
            if raw[pos:pos + 1] == b"#":
                pos = raw.index(b"\n", pos)
                continue
            end = pos
            while not raw[end:end + 1].isspace():
                end += 1
            fields.append(raw[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"{name}: not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        return cls(width, height, raw[pos + 1:pos + 1 + 3 * width * height])

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        return [self.pixel(x, y) for x in range(x0, x1)]

    def uniform(self, left, top, right, bottom):
        """The one colour of the rectangle, or None when it has more than one."""
        first = self.pixel(left, top)
        row = bytes(first) * (right - left)
        for y in range(top, bottom):
            i = 3 * (y * self.width + left)
            if self.data[i:i + len(row)] != row:
                return None
        return first

    def same_rect(self, other, left, top, right, bottom):
        for y in range(top, bottom):
            i, j = 3 * (y * self.width + left), 3 * (y * self.width + right)
            if self.data[i:j] != other.data[i:j]:
                return False
        return True

    def differences(self, other, limit=10):
        """Up to `limit` (x, y, mine, other) where the images differ; [] when equal."""
        if (self.width, self.height) != (other.width, other.height):
            return [("size", (self.width, self.height), (other.width, other.height))]
        if self.data == other.data:
            return []
        found = []
        for i in range(0, len(self.data), 3):
            if self.data[i:i + 3] != other.data[i:i + 3]:
                y, x = divmod(i // 3, self.width)
                found.append((x, y, self.pixel(x, y), other.pixel(x, y)))
                if len(found) >= limit:
                    break
        return found

    def save(self, path):
        Path(path).write_bytes(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data)


def grid_squares(shot, before, cube, offset=0):
    """Reads the saver's first cycle off a screenshot, given the desktop before it.

    Returns (line_colour, squares) where squares maps (column, row) to "cell"
    (the square's visible part, C - 4 pixels a side, is one colour that the
    desktop did not have there), "desktop" (unchanged) or "other". Lines are
    5 pixels thick at offset + k * cube; a cell starts on the last pixel of the
    line above and left of it. Raises AssertionError when the lines are not
    whole lines of one colour.
    """
    width, height = shot.width, shot.height
    line = shot.pixel(max(offset, 0), max(offset, 0))
    # The first four pixels of every line are line colour along the whole screen;
    # the fifth belongs to the cells where there are cells.
    for start in range(offset, max(width, height), cube):
        for d in range(4):
            y, x = start + d, start + d
            if 0 <= y < height and shot.uniform(0, y, width, y + 1) != line:
                raise AssertionError(f"row {y} is not a whole grid line of colour {line}")
            if 0 <= x < width and shot.uniform(x, 0, x + 1, height) != line:
                raise AssertionError(f"column {x} is not a whole grid line of colour {line}")
    squares = {}
    for column, left in enumerate(range(offset + 4, width, cube)):
        for row, top in enumerate(range(offset + 4, height, cube)):
            box = (max(left, 0), max(top, 0), min(left + cube - 4, width), min(top + cube - 4, height))
            if box[0] >= box[2] or box[1] >= box[3]:
                continue
            # The desktop's part of a square leaves out the line's fifth pixels.
            inner = (max(box[0], left + 1), max(box[1], top + 1), box[2], box[3])
            colour = shot.uniform(*box)
            if colour is not None and not shot.same_rect(before, *box):
                squares[column, row] = "cell"
            elif (inner[0] < inner[2] and inner[1] < inner[3] and shot.same_rect(before, *inner)
                  and (top < 0 or shot.uniform(box[0], top, box[2], top + 1) == line)
                  and (left < 0 or shot.uniform(left, box[1], left + 1, box[3]) == line)):
                squares[column, row] = "desktop"
            else:
                squares[column, row] = "other"
    return line, squares


def colours_without_255(image):
    """Fails unless no pixel of the image has a component of 255."""
    return 255 not in image.data


def cells(shot, desktop, cube, at_least):
    """(squares, cell keys) once at least that many cells are on the grid, else
    None. A blank screen (all squares one colour, lines included) is no grid:
    some square must still show the desktop."""
    if not shot.differences(desktop, 1):
        return None
    try:
        _, squares = grid_squares(shot, desktop, cube)
    except AssertionError:
        return None  # a pass start caught half-way
    found = sorted(k for k, v in squares.items() if v == "cell")
    return (squares, found) if len(found) >= at_least and "desktop" in squares.values() else None
