#include "metafile/cgm_portable.h"

#include <set>
#include <utility>

#include "metafile/cgm_bytes.h"
#include "metafile/utf8_text.h"

namespace picf {

namespace {

CgmElement MakeElement(CgmElementId element, std::vector<std::uint8_t> params) {
    CgmElement e{};
    e.elementClass = element.elementClass;
    e.id = element.id;
    e.params = std::move(params);
    e.longForm = e.params.size() > CGM_SHORT_FORM_LIMIT;
    e.header = CgmHeaderWord(element, e.longForm ? CGM_LONG_FORM : static_cast<std::uint16_t>(e.params.size()));
    return e;
}

void PushRgb(std::vector<std::uint8_t>& out, const Rgb& c) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
}

// A string of at most 127 bytes, in the count-byte form.
void PushShortString(std::vector<std::uint8_t>& out, const std::string& s) {
    out.push_back(static_cast<std::uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Cuts s into pieces of at most PORTABLE_STRING_LIMIT bytes; valid UTF-8 is
// cut between characters only.
std::vector<std::string> SplitString(const std::string& s) {
    std::vector<std::string> pieces;
    bool utf8 = IsUtf8Text(s);
    std::size_t at = 0;
    while (s.size() - at > PORTABLE_STRING_LIMIT) {
        std::size_t cut = at + PORTABLE_STRING_LIMIT;
        if (utf8) {
            while (cut > at + 1 && IsUtf8Continuation(static_cast<std::uint8_t>(s[cut]))) --cut;
        }
        pieces.push_back(s.substr(at, cut - at));
        at = cut;
    }
    pieces.push_back(s.substr(at));
    return pieces;
}

// TEXT (point, final flag, string) or APPEND TEXT (final flag, string):
// pieces of at most 127 bytes, the final flag on the last one only.
void RewriteText(const CgmElement& e, std::vector<CgmElement>& out) {
    std::size_t head = IsElement(e, cgm::TEXT) ? 6 : 2;
    std::string text;
    if (e.params.size() < head + 1 || !ReadCgmString(e.params, head, text)) {
        out.push_back(e);
        return;
    }
    std::int16_t finalFlag = WordAt(e.params, head - 2);
    std::vector<std::string> pieces = SplitString(text);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        bool first = i == 0;
        bool last = i + 1 == pieces.size();
        std::vector<std::uint8_t> params;
        if (first) params.assign(e.params.begin(), e.params.begin() + static_cast<std::ptrdiff_t>(head - 2));
        PushWord(params, last ? finalFlag : 0);
        PushShortString(params, pieces[i]);
        CgmElement piece = MakeElement(first ? ElementIdOf(e) : cgm::APPEND_TEXT, std::move(params));
        // TEXT keeps the long form the filter gives it.
        if (first && e.longForm) {
            piece.longForm = true;
            piece.header = CgmHeaderWord(ElementIdOf(e), CGM_LONG_FORM);
        }
        out.push_back(std::move(piece));
    }
}

// Four 16-bit words become E, E, R, R with 32-bit fixed-point reals.
CgmElement WidenTextAlignment(const CgmElement& e) {
    std::vector<std::uint8_t> params(e.params.begin(), e.params.begin() + 4);
    for (std::size_t at = 4; at < 8; at += 2) {
        PushWord(params, WordAt(e.params, at));  // whole part
        PushWord(params, 0);                     // fraction
    }
    return MakeElement(cgm::TEXT_ALIGNMENT, std::move(params));
}

CgmElement MakeColourTable(const Palette& palette) {
    std::vector<std::uint8_t> params;
    PushWord(params, 0);  // first index
    for (const Rgb& c : palette) PushRgb(params, c);
    return MakeElement(cgm::COLOUR_TABLE, std::move(params));
}

CgmElement MakeBackgroundColour(const Palette& palette) {
    std::vector<std::uint8_t> params;
    PushRgb(params, palette[0]);
    return MakeElement(cgm::BACKGROUND_COLOUR, std::move(params));
}

void FillElementList(CgmElement& list, const std::vector<CgmElement>& elements) {
    std::set<std::pair<int, int>> names;
    for (const CgmElement& e : elements) names.insert({e.elementClass, e.id});
    names.insert({cgm::METAFILE_ELEMENT_LIST.elementClass, cgm::METAFILE_ELEMENT_LIST.id});
    std::vector<std::uint8_t> params;
    PushWord(params, static_cast<std::int32_t>(names.size()));
    for (const auto& [elementClass, id] : names) {
        PushWord(params, elementClass);
        PushWord(params, id);
    }
    bool longForm = list.longForm;
    list = MakeElement(cgm::METAFILE_ELEMENT_LIST, std::move(params));
    if (longForm && !list.longForm) {
        list.longForm = true;
        list.header = CgmHeaderWord(cgm::METAFILE_ELEMENT_LIST, CGM_LONG_FORM);
    }
}

// The elements one by one in their portable form: BACKGROUND COLOUR before
// BEGIN PICTURE BODY and the COLOUR TABLE after it, TEXT ALIGNMENT widened,
// TEXT and APPEND TEXT in pieces; a portable file's own additions are
// dropped, to be made afresh.
std::vector<CgmElement> RewriteElements(const std::vector<CgmElement>& elements, const Palette& palette) {
    std::vector<CgmElement> out;
    out.reserve(elements.size() + 4);
    bool afterBody = false;
    for (const CgmElement& e : elements) {
        bool wasAfterBody = afterBody;
        afterBody = false;
        if (IsElement(e, cgm::BACKGROUND_COLOUR)) continue;
        if (wasAfterBody && IsElement(e, cgm::COLOUR_TABLE) && e.params.size() >= 2 && WordAt(e.params, 0) == 0) {
            continue;
        }
        if (IsElement(e, cgm::BEGIN_PICTURE_BODY)) {
            out.push_back(MakeBackgroundColour(palette));
            out.push_back(e);
            out.push_back(MakeColourTable(palette));
            afterBody = true;
        } else if (IsElement(e, cgm::TEXT_ALIGNMENT) && e.params.size() == 8) {
            out.push_back(WidenTextAlignment(e));
        } else if (IsElement(e, cgm::TEXT) || IsElement(e, cgm::APPEND_TEXT)) {
            RewriteText(e, out);
        } else {
            out.push_back(e);
        }
    }
    return out;
}

// The index of the first element list: where the filter put it, or else a
// new, empty one inserted at the end of the metafile descriptor (before
// BEGIN PICTURE or END METAFILE).
std::size_t PlaceElementList(std::vector<CgmElement>& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (IsElement(out[i], cgm::METAFILE_ELEMENT_LIST)) return i;
    }
    std::size_t insertAt = out.size();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (IsElement(out[i], cgm::BEGIN_PICTURE) || IsElement(out[i], cgm::END_METAFILE)) {
            insertAt = i;
            break;
        }
    }
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), MakeElement(cgm::METAFILE_ELEMENT_LIST, {}));
    return insertAt;
}

}  // namespace

std::vector<CgmElement> MakePortableElements(const std::vector<CgmElement>& elements, const Palette& palette) {
    std::vector<CgmElement> out = RewriteElements(elements, palette);
    const std::size_t listAt = PlaceElementList(out);
    FillElementList(out[listAt], out);
    // Any further element list repeats the first.
    for (std::size_t i = listAt + 1; i < out.size(); ++i) {
        if (IsElement(out[i], cgm::METAFILE_ELEMENT_LIST)) out[i] = out[listAt];
    }
    return out;
}

PortableResult MakePortableCgm(const std::uint8_t* data, std::size_t size, const Palette& palette) {
    PortableResult result;
    CgmDecodeResult decoded = DecodeCgm(data, size);
    if (!decoded.ok) {
        result.error = DescribeDecodeError(decoded);
        return result;
    }
    result.metafile = EncodeCgm(MakePortableElements(decoded.elements, palette));
    result.ok = true;
    return result;
}

}  // namespace picf
