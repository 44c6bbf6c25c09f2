#!/usr/bin/env python3
"""The two tag runs of lsflashkzt.set, assembled from the description below.

Run 1 (1241 bytes) is the loading bar: frame 1 draws the bar, its preload
mark and the text "Loading <n>%"; frame 2 sends the movie back to frame 1
until the preload percent of the file has arrived.  Run 2 (3247 bytes) is
run 1 followed by the control bar (a play/pause button and a position ball
that follows the movie), placed in the movie's first frame.

The preload percent is the int32 of an ActionPush at run offsets 723 and
1211 (50 here); the export patches its lowest byte.  Character ids 1 to 21
and depths 1 to 4 and 16000 to 16001 belong to the runs.

Usage: make_control_bars.py OUTPUT.inc
"""
import struct
import sys

PERCENT = 50
RUN1_SIZE, RUN2_SIZE = 1241, 3247
PERCENT_AT = (723, 1211)


# ---- bits and records ---------------------------------------------------------
class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, value, nbits):
        for i in range(nbits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc, self.n = 0, 0

    def align(self):
        if self.n:
            self.put(0, 8 - self.n)
        return bytes(self.out)


def sbits(*values):
    """Bits needed to hold every value as a signed field."""
    need = 1
    for v in values:
        n = 1
        while not (-(1 << (n - 1)) <= v < (1 << (n - 1))):
            n += 1
        need = max(need, n)
    return need


def rect(x0, x1, y0, y1):
    b = Bits()
    n = sbits(x0, x1, y0, y1)
    b.put(n, 5)
    for v in (x0, x1, y0, y1):
        b.put(v & ((1 << n) - 1), n)
    return b.align()


def matrix(tx=0, ty=0):
    b = Bits()
    b.put(0, 1)  # no scale
    b.put(0, 1)  # no rotation
    n = sbits(tx, ty) if (tx or ty) else 0
    b.put(n, 5)
    if n:
        b.put(tx & ((1 << n) - 1), n)
        b.put(ty & ((1 << n) - 1), n)
    return b.align()


def cstr(s):
    return s.encode('ascii') + b'\0'


def u16(v):
    return struct.pack('<H', v)


def tag(code, body, long_form=False):
    if len(body) < 63 and not long_form:
        return u16((code << 6) | len(body)) + body
    return u16((code << 6) | 63) + struct.pack('<I', len(body)) + body


SHOW_FRAME, DEFINE_SHAPE, PLACE_OBJECT2, REMOVE_OBJECT2, DO_ACTION = 1, 2, 26, 28, 12
DEFINE_SHAPE3, DEFINE_SPRITE, DEFINE_FONT2, DEFINE_EDIT_TEXT, DEFINE_BUTTON2 = 32, 39, 48, 37, 34
FRAME_LABEL = 43


def rectangle_shape(code, shape_id, w, h, colour, line=None):
    """A filled rectangle from (0, 0) to (w, h) twips; colour (r, g, b[, a])."""
    rgba = code == DEFINE_SHAPE3

    def col(c):
        c = tuple(c) + ((255,) if len(c) == 3 else ())
        return bytes(c if rgba else c[:3])

    body = u16(shape_id) + rect(0, w, 0, h)
    body += bytes([1, 0x00]) + col(colour)
    if line:
        body += bytes([1]) + u16(line[0]) + col(line[1])
    else:
        body += bytes([0])
    b = Bits()
    b.put(1, 4)  # fill bits
    b.put(1 if line else 0, 4)  # line bits
    # style change: move to (0, 0), fill style 1 (and line 1)
    b.put(0, 1)
    b.put(0, 1)  # new styles
    b.put(1 if line else 0, 1)  # line style
    b.put(1, 1)  # fill style 1
    b.put(0, 1)  # fill style 0
    b.put(1, 1)  # move to
    b.put(1, 5)
    b.put(0, 1)
    b.put(0, 1)
    b.put(1, 1)
    if line:
        b.put(1, 1)
    for dx, dy in ((w, 0), (0, h), (-w, 0), (0, -h)):
        n = sbits(dx, dy)
        b.put(1, 1)  # edge
        b.put(1, 1)  # straight
        b.put(max(n, 2) - 2, 4)
        b.put(0, 1)  # vertical or horizontal
        b.put(1 if dx == 0 else 0, 1)
        v = dy if dx == 0 else dx
        b.put(v & ((1 << max(n, 2)) - 1), max(n, 2))
    b.put(0, 6)  # end of shape
    return tag(code, body + b.align())


def place(depth, char=None, name=None, tx=0, ty=0, move=False):
    flags = (0x20 if name else 0) | 0x04 | (0x02 if char else 0) | (0x01 if move else 0)
    body = bytes([flags]) + u16(depth)
    if char:
        body += u16(char)
    body += matrix(tx, ty)
    if name:
        body += cstr(name)
    return tag(PLACE_OBJECT2, body)


def sprite(sprite_id, frames):
    """frames: list of lists of tags; each frame ends with ShowFrame."""
    body = u16(sprite_id) + u16(len(frames))
    for f in frames:
        body += b''.join(f) + tag(SHOW_FRAME, b'')
    return tag(DEFINE_SPRITE, body + tag(0, b''), long_form=True)


def button(button_id, up_shape, over_shape, actions):
    records = b''
    for states, shape in ((0x01, up_shape), (0x02 | 0x04 | 0x08, over_shape)):
        records += bytes([states]) + u16(shape) + u16(1) + matrix() + bytes([0])
    records += bytes([0])
    cond = bytes([0x08, 0x00]) + actions  # on release
    body = u16(button_id) + bytes([0]) + u16(2 + len(records)) + records + u16(0) + cond
    return tag(DEFINE_BUTTON2, body, long_form=True)


# ---- action script -------------------------------------------------------------
class Script:
    """Byte code of one DoAction body, with its constant pool."""

    def __init__(self, pool):
        self.pool = pool
        data = u16(len(pool)) + b''.join(cstr(s) for s in pool)
        self.code = bytearray(b'\x88' + u16(len(data)) + data)
        self.percent_at = None

    def op(self, code, payload=None):
        self.code.append(code)
        if code >= 0x80:
            self.code += u16(len(payload)) + payload

    def push(self, *items):
        data = bytearray()
        for it in items:
            if isinstance(it, bool):
                data += bytes([5, 1 if it else 0])
            elif isinstance(it, int):
                data += bytes([7]) + struct.pack('<i', it)
            elif isinstance(it, tuple) and it[0] == 'percent':
                data += bytes([7])
                self.percent_at = len(self.code) + 3 + len(data)
                data += struct.pack('<i', PERCENT)
            elif isinstance(it, str) and it in self.pool:
                data += bytes([8, self.pool.index(it)])
            elif isinstance(it, tuple) and it[0] == 'str':
                data += bytes([0]) + cstr(it[1])
            else:
                raise ValueError(it)
        self.op(0x96, bytes(data))

    def pad(self, n):
        """n bytes (0 or at least 5) that do nothing: a jump of 0 or a pushed and dropped text."""
        if n == 0:
            return
        if n == 5:
            self.op(0x99, u16(0))
        elif n >= 6:
            self.push(('str', 'p' * (n - 6)))
            self.op(0x17)
        else:
            raise ValueError('padding of %d bytes' % n)

    # a few statements
    def get(self, name):
        self.push(name)
        self.op(0x1C)

    def member(self, obj, prop):
        self.get(obj)
        self.push(prop)
        self.op(0x4E)

    def end(self):
        self.code.append(0)
        return bytes(self.code)


GET_VARIABLE, SET_VARIABLE, GET_MEMBER, SET_MEMBER = 0x1C, 0x1D, 0x4E, 0x4F
CALL_METHOD, ADD2, MULTIPLY, DIVIDE, LESS2, NOT, POP = 0x52, 0x47, 0x0C, 0x0D, 0x48, 0x12, 0x17
PLAY, STOP, IF, JUMP, GOTO_FRAME, SUBTRACT = 0x06, 0x07, 0x9D, 0x99, 0x81, 0x0B


def fitted(build, body_size, percent_offset=None):
    """Builds a script with build(script, pad_before, pad_after) so that its
    body is body_size bytes and, when given, the percent's low byte is at
    percent_offset of the body."""
    for before in [0] + list(range(5, 400)):
        s = build(before, 0)
        if percent_offset is not None and s.percent_at != percent_offset:
            if s.percent_at > percent_offset:
                raise ValueError('script too long before its percent')
            continue
        rest = body_size - (len(s.code) + 1)
        if rest == 0 or rest >= 5:
            s = build(before, rest)
            body = s.end()
            assert len(body) == body_size
            return body, s.percent_at
        if percent_offset is None:
            continue
        raise ValueError('script tail does not fit: %d' % rest)
    raise ValueError('no fit')


LOADING_POOL = ["_global", "playing", "jindui", "width", "height", "this", "jindubar", "_x", "allbar", "_y",
                "jindutext", "_width", "_root", "getBytesLoaded", "getBytesTotal", "text", "Loading ", "Math",
                "round", "%", "bfbbar"]


def loading_script(pad_before, pad_after):
    s = Script(LOADING_POOL)
    # _global.playing = false: the control bar starts the movie
    s.get("_global"); s.push("playing", False); s.op(SET_MEMBER)
    # jindui = Math.round(_root.getBytesLoaded() * 100 / _root.getBytesTotal())
    s.push("jindui")
    s.push(0, "_root"); s.op(GET_VARIABLE); s.push("getBytesLoaded"); s.op(CALL_METHOD)
    s.push(100); s.op(MULTIPLY)
    s.push(0, "_root"); s.op(GET_VARIABLE); s.push("getBytesTotal"); s.op(CALL_METHOD)
    s.op(DIVIDE)
    s.push(1, "Math"); s.op(GET_VARIABLE); s.push("round"); s.op(CALL_METHOD)
    s.op(SET_VARIABLE)
    # the bars in the middle of the stage: allbar._x = (width - allbar._width) / 2, _y = height / 2
    s.get("allbar"); s.push("_x")
    s.get("width"); s.member("allbar", "_width"); s.op(SUBTRACT); s.push(2); s.op(DIVIDE)
    s.op(SET_MEMBER)
    s.get("allbar"); s.push("_y"); s.get("height"); s.push(2); s.op(DIVIDE); s.op(SET_MEMBER)
    for name in ("jindubar", "bfbbar"):
        s.get(name); s.push("_x"); s.member("allbar", "_x"); s.op(SET_MEMBER)
        s.get(name); s.push("_y"); s.member("allbar", "_y"); s.op(SET_MEMBER)
    s.get("jindutext"); s.push("_x"); s.member("allbar", "_x"); s.op(SET_MEMBER)
    s.get("jindutext"); s.push("_y"); s.member("allbar", "_y"); s.push(20); s.op(ADD2); s.op(SET_MEMBER)
    # jindubar._width = allbar._width * jindui / 100
    s.get("jindubar"); s.push("_width")
    s.member("allbar", "_width"); s.get("jindui"); s.op(MULTIPLY); s.push(100); s.op(DIVIDE)
    s.op(SET_MEMBER)
    # jindutext.text = "Loading " + jindui + "%"
    s.get("jindutext"); s.push("text", "Loading "); s.get("jindui"); s.op(ADD2); s.push("%"); s.op(ADD2)
    s.op(SET_MEMBER)
    s.pad(pad_before)
    # the preload mark: bfbbar._width = allbar._width * percent / 100
    s.get("bfbbar"); s.push("_width"); s.member("allbar", "_width")
    s.push(('percent',)); s.op(MULTIPLY); s.push(100); s.op(DIVIDE); s.op(SET_MEMBER)
    s.pad(pad_after)
    return s


def wait_script(pad_before, pad_after):
    s = Script(["_root", "getBytesLoaded", "getBytesTotal"])
    s.pad(pad_before)
    # if (_root.getBytesLoaded() < _root.getBytesTotal() * percent / 100) gotoAndPlay(1)
    s.push(0, "_root"); s.op(GET_VARIABLE); s.push("getBytesLoaded"); s.op(CALL_METHOD)
    s.push(0, "_root"); s.op(GET_VARIABLE); s.push("getBytesTotal"); s.op(CALL_METHOD)
    s.push(('percent',)); s.op(MULTIPLY); s.push(100); s.op(DIVIDE)
    s.op(LESS2); s.op(NOT)
    s.op(IF, struct.pack('<h', 6))
    s.op(GOTO_FRAME, u16(0)); s.op(PLAY)
    s.pad(pad_after)
    return s


BUTTON_POOL = ["_global", "playing", "this", "gotoAndStop", "_root", "play", "stop"]
CONTROL_POOL = ["width", "height", "_global", "playing", "pap", "gotoAndStop", "pos", "ball", "_x", "this", "_y"]


def control_script(pad_before, pad_after):
    s = Script(CONTROL_POOL)
    # the bar ("pos": back, track and ball) at the bottom of the stage, the
    # play/pause button ("pap") at its left end
    s.get("pos"); s.push("_y"); s.get("height"); s.push(24); s.op(SUBTRACT); s.op(SET_MEMBER)
    s.get("pos"); s.push("_x", 0); s.op(SET_MEMBER)
    s.get("pap"); s.push("_y"); s.get("height"); s.push(21); s.op(SUBTRACT); s.op(SET_MEMBER)
    s.get("pap"); s.push("_x", 3); s.op(SET_MEMBER)
    # _global.playing = true; pap shows the pause picture (frame 2)
    s.get("_global"); s.push("playing", True); s.op(SET_MEMBER)
    s.push(2, 1, "pap"); s.op(GET_VARIABLE); s.push("gotoAndStop"); s.op(CALL_METHOD); s.op(POP)
    s.get("pos"); s.push("ball"); s.op(GET_MEMBER); s.push("_x", 30); s.op(SET_MEMBER)
    s.pad(pad_before + pad_after)
    return s


def toggle_actions():
    """The play/pause button: playing ? stop, frame 1 : play, frame 2."""
    s = Script(BUTTON_POOL)
    s.get("_global"); s.push("playing"); s.op(GET_MEMBER)
    s.op(IF, struct.pack('<h', 0))  # patched below
    jump_from = len(s.code)
    # not playing: play and show the pause picture
    s.push(0, "_root"); s.op(GET_VARIABLE); s.push("play"); s.op(CALL_METHOD); s.op(POP)
    s.get("_global"); s.push("playing", True); s.op(SET_MEMBER)
    s.push(2, 1, "this"); s.op(GET_VARIABLE); s.push("gotoAndStop"); s.op(CALL_METHOD); s.op(POP)
    s.op(JUMP, struct.pack('<h', 0))
    else_from = len(s.code)
    s.code[jump_from - 2:jump_from] = struct.pack('<h', else_from - jump_from)
    s.push(0, "_root"); s.op(GET_VARIABLE); s.push("stop"); s.op(CALL_METHOD); s.op(POP)
    s.get("_global"); s.push("playing", False); s.op(SET_MEMBER)
    s.push(1, 1, "this"); s.op(GET_VARIABLE); s.push("gotoAndStop"); s.op(CALL_METHOD); s.op(POP)
    end_at = len(s.code)
    s.code[else_from - 2:else_from] = struct.pack('<h', end_at - else_from)
    return s.end()


def follow_actions(pad):
    """The ball follows the movie: ball._x = 30 + (width - 60) * frame / frames."""
    s = Script(["this", "_x", "width", "_root", "_currentframe", "_totalframes"])
    s.get("this"); s.push("_x", 30)
    s.get("width"); s.push(60); s.op(SUBTRACT)
    s.member("_root", "_currentframe"); s.op(MULTIPLY)
    s.member("_root", "_totalframes"); s.op(DIVIDE)
    s.op(ADD2); s.op(SET_MEMBER)
    s.pad(pad)
    return s.end()


# ---- the runs --------------------------------------------------------------------
def run1():
    body, at = fitted(loading_script, 733, 723 - 6)
    head = tag(DO_ACTION, body, long_form=True)
    assert at == 717
    wait, at2 = fitted(wait_script, 114, 1211 - 1125)
    tail = b''.join(tag(REMOVE_OBJECT2, u16(d)) for d in (1, 2, 3, 4))
    tail += tag(DO_ACTION, wait, long_form=True) + tag(SHOW_FRAME, b'')
    # the bars: grey frame, green progress, pale preload mark (twips)
    bars = [(1, 2, (200, 200, 200), 'allbar'), (3, 4, (60, 170, 60), 'jindubar'), (5, 6, (170, 220, 170), 'bfbbar')]
    order = [2, 3, 1]  # depths: the mark under the progress, the frame on top

    def middle(label):
        out = b''
        for (shape, spr, colour, name), depth in zip(bars, order):
            out += rectangle_shape(DEFINE_SHAPE, shape, 3000, 200, colour)
            frames = [[place(1, shape)]]
            if spr == 6 and label:
                frames[0].append(tag(FRAME_LABEL, cstr(label), long_form=True))
            out += sprite(spr, frames)
            out += place(depth, spr, name)
        font = u16(7) + bytes([0x04, 1, 5]) + b'_sans' + u16(0) + u16(0)
        out += tag(DEFINE_FONT2, font)
        text = u16(8) + rect(0, 3000, 0, 300) + bytes([0x80 | 0x08 | 0x04 | 0x01, 0x10]) + u16(7) + u16(240)
        text += bytes([0, 0, 0, 255]) + cstr('') + cstr('Loading ')
        out += tag(DEFINE_EDIT_TEXT, text)
        out += place(4, 8, 'jindutext')
        out += tag(SHOW_FRAME, b'')
        return out

    room = RUN1_SIZE - len(head) - len(tail)
    for n in range(1, 200):
        m = middle('b' * n)
        if len(m) == room:
            break
    else:
        raise ValueError('loading bar does not fit')
    return head + m + tail


def run2():
    body, _ = fitted(control_script, 373)
    out = tag(DO_ACTION, body, long_form=True)
    out += rectangle_shape(DEFINE_SHAPE3, 9, 12000, 480, (40, 40, 40, 200))
    out += sprite(10, [[place(1, 9)]])
    out += rectangle_shape(DEFINE_SHAPE3, 11, 360, 360, (230, 230, 230, 255))  # play picture
    out += rectangle_shape(DEFINE_SHAPE, 12, 360, 360, (255, 255, 255), line=(20, (0, 0, 0)))
    out += button(13, 11, 12, toggle_actions())
    out += rectangle_shape(DEFINE_SHAPE3, 14, 120, 360, (230, 230, 230, 255))  # pause picture
    out += rectangle_shape(DEFINE_SHAPE, 15, 120, 360, (255, 255, 255), line=(20, (0, 0, 0)))
    out += button(16, 14, 15, toggle_actions())
    out += sprite(17, [[place(1, 13)], [place(1, 16, tx=120)]])
    out += place(16000, 17, 'pap')
    out += rectangle_shape(DEFINE_SHAPE, 18, 9000, 60, (120, 120, 120))  # the track
    out += rectangle_shape(DEFINE_SHAPE, 19, 200, 200, (250, 250, 250), line=(20, (0, 0, 0)))  # the ball
    head_len = len(out)

    def rest(pad):
        follow = [tag(DO_ACTION, follow_actions(n), long_form=True) for n in (pad, 0)]
        # two frames, so that the ball's script runs again every frame
        r = sprite(20, [[place(1, 19), follow[0]], [follow[1]]])
        r += sprite(21, [[place(1, 10), place(2, 18, 'track', 600, 210), place(3, 20, 'ball', 600, 140)]])
        r += place(16001, 21, 'pos')
        return r

    room = RUN2_SIZE - RUN1_SIZE - head_len
    for pad in [0] + list(range(5, 2000)):
        r = rest(pad)
        if len(r) == room:
            return out + r
    raise ValueError("control bar does not fit: room %d, least %d" % (room, len(rest(0))))


def main():
    r1 = run1()
    r2 = r1 + run2()
    assert len(r1) == RUN1_SIZE and len(r2) == RUN2_SIZE, (len(r1), len(r2))
    for run in (r1, r2):
        for at in PERCENT_AT:
            assert run[at] == PERCENT and run[at - 1] == 7, at
    with open(sys.argv[1], 'w') as f:
        f.write('// Made by convert/data/make_control_bars.py; do not edit.\n')
        for name, run in (('kLoadingBarRun', r1), ('kControlBarRun', r2)):
            f.write('static const unsigned char %s[%d] = {\n' % (name, len(run)))
            for i in range(0, len(run), 16):
                f.write('  ' + ', '.join('0x%02x' % b for b in run[i:i + 16]) + ',\n')
            f.write('};\n')


if __name__ == '__main__':
    main()
