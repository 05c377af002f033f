"""PIC pictures through the pic2cgm filter, as the pic2cgm tool converts,
identifies and reads them, from bytes in memory.

    import pic2cgm
    svg = pic2cgm.convert(open("chart.pic", "rb").read(), "svg")

Every call takes the picture's bytes (bytes, bytearray, memoryview) and
gives what ``pic2cgm convert``, ``identify --json`` and ``text`` give for a
file of those bytes. ``name`` is the name failure lines and identify give
the picture; by default ``"<bytes>"``. Conversions release the
interpreter's lock: threads convert at once.
"""

import json
from typing import Any, Dict, List, Optional, Tuple

from . import _native
from ._errors import PicError

__all__ = ["convert", "identify", "texts", "is_pic", "PicError", "FORMS"]

#: The forms convert makes here: "pdf" and "png" only when the module was
#: built with librsvg and cairo (Debian librsvg2-dev, libcairo2-dev).
FORMS: Tuple[str, ...] = ("exact", "portable", "svg") + (("pdf", "png") if _native.RASTER_AVAILABLE else ())

DEFAULT_NAME = "<bytes>"


def convert(
    data: bytes,
    form: str = "exact",
    *,
    code_page: int = 437,
    utf8: bool = False,
    palette: Optional[str] = None,
    width: Optional[int] = None,
    name: str = DEFAULT_NAME,
) -> bytes:
    """The bytes ``pic2cgm convert`` writes for the picture.

    ``form``: "exact" (``--exact``, the filter's own metafile), "portable"
    (the default CGM of the tool), "svg", "pdf" or "png" (``--format``).
    ``code_page`` (437 or 850) and ``utf8`` are ``--pic-codepage`` and
    ``--text-encoding utf-8``; ``palette`` is the text of a palette file
    (``--palette``); ``width`` the width of a PNG in pixels (``--width``,
    1 to 16384, default 960).

    Raises PicError when the filter does not convert the picture, the form
    cannot be made of it, or the palette is refused; ValueError for a form,
    width or code page the tool does not take, or a form this build lacks.
    """
    return _native.convert(data, form, code_page, utf8, palette, width, name)


def identify(data: bytes, *, name: str = DEFAULT_NAME) -> Dict[str, Any]:
    """What ``pic2cgm identify --json NAME`` prints for a file of these
    bytes, as a dict: {"file": name, "recognised": ..., "kind": ..., ...}.
    Any file is described (a picture, a rich-text file, a CGM metafile, or
    what it is not); nothing is raised for bytes the tool does not read.
    """
    return json.loads(_native.identify_json(data, name))


def texts(data: bytes, *, code_page: int = 437, name: str = DEFAULT_NAME) -> List[str]:
    """The texts the picture draws, in drawing order, as ``pic2cgm text``
    lists them: UTF-8 read from the picture's code page (437 or 850),
    control characters as spaces. Raises PicError when the filter does not
    convert the picture.
    """
    return _native.texts(data, code_page, name)


def is_pic(data: bytes) -> bool:
    """Whether the bytes begin with the 17-byte PIC signature."""
    return _native.is_pic(data)
