// Metafiles crafted to ask a lot of the drawing of a preview: one huge
// polygon, many texts of the largest height, many markers, a blank page,
// a hatched page, texts in many fonts by turns.
// Each is one picture in binary CGM, as another program could write it.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "metafile/cgm_decoder.h"

namespace picf::testing {

using CraftedBytes = std::vector<std::uint8_t>;

// Big-endian words of signed values, appended.
inline void AppendWords(CraftedBytes& out, std::initializer_list<int> values) {
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
}

inline CgmElement CraftedElement(CgmElementId id, CraftedBytes params) {
    CgmElement e{};
    e.elementClass = id.elementClass;
    e.id = id.id;
    e.params = std::move(params);
    return e;
}

// One picture of the given body on the VDC extent (0,0)-(size-1,size-1).
inline CraftedBytes CraftedPicture(std::vector<CgmElement> body, int size = 32767) {
    CraftedBytes extent;
    AppendWords(extent, {0, 0, size - 1, size - 1});
    std::vector<CgmElement> all = {
        CraftedElement(cgm::BEGIN_METAFILE, {1, 'C'}), CraftedElement(cgm::BEGIN_PICTURE, {1, 'P'}),
        CraftedElement(cgm::VDC_EXTENT, extent), CraftedElement(cgm::BEGIN_PICTURE_BODY, {})};
    for (CgmElement& e : body) all.push_back(std::move(e));
    all.push_back(CraftedElement(cgm::END_PICTURE, {}));
    all.push_back(CraftedElement(cgm::END_METAFILE, {}));
    return EncodeCgm(all);
}

// One hollow POLYGON of `points` points scattered over a picture `size`
// units wide (a fixed pseudo-random sequence): nearly every edge crosses
// many others. With size 1000 its 1,000,000 points take 4 MB.
inline CraftedBytes ScatteredPolygon(std::uint32_t points, int size) {
    CraftedBytes p;
    p.reserve(4 * static_cast<std::size_t>(points));
    std::uint32_t state = 12345;
    auto next = [&state, size]() {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(size));
    };
    for (std::uint32_t i = 0; i < points; ++i) AppendWords(p, {next(), next()});
    return CraftedPicture({CraftedElement(cgm::POLYGON, std::move(p))}, size);
}

// One solid POLYGON of `points` points around a circle: no edge crosses
// another.
inline CraftedBytes CirclePolygon(std::uint32_t points) {
    CraftedBytes p;
    p.reserve(4 * static_cast<std::size_t>(points));
    for (std::uint32_t i = 0; i < points; ++i) {
        const double a = 6.283185307179586 * i / points;
        AppendWords(p, {static_cast<int>(16383 + 16000 * std::cos(a)), static_cast<int>(16383 + 16000 * std::sin(a))});
    }
    CraftedBytes solid;
    AppendWords(solid, {1});
    return CraftedPicture({CraftedElement(cgm::INTERIOR_STYLE, solid), CraftedElement(cgm::POLYGON, std::move(p))});
}

// `count` TEXTs of ten letters at CHARACTER HEIGHT `height`, spread over
// the picture.
inline CraftedBytes ManyTexts(int count, int height) {
    CraftedBytes h;
    AppendWords(h, {height});
    std::vector<CgmElement> body = {CraftedElement(cgm::CHARACTER_HEIGHT, h)};
    for (int i = 0; i < count; ++i) {
        CraftedBytes t;
        AppendWords(t, {(i * 7919) % 32000, (i * 104729) % 32000, 1});
        const std::string letters = "ABCDEFGHIJ";
        t.push_back(static_cast<std::uint8_t>(letters.size()));
        t.insert(t.end(), letters.begin(), letters.end());
        body.push_back(CraftedElement(cgm::TEXT, std::move(t)));
    }
    return CraftedPicture(std::move(body));
}

// One POLYMARKER of `count` asterisks, all at one point.
inline CraftedBytes ManyMarkers(std::uint32_t count) {
    CraftedBytes p;
    p.reserve(4 * static_cast<std::size_t>(count));
    for (std::uint32_t i = 0; i < count; ++i) AppendWords(p, {1000, 1000});
    return CraftedPicture({CraftedElement(cgm::POLYMARKER, std::move(p))});
}

// A picture with nothing drawn on it.
inline CraftedBytes BlankPicture() { return CraftedPicture({}); }

// One metafile of `count` pictures with nothing drawn on them, the first
// one a wide strip, the others square.
inline CraftedBytes BlankPictures(int count) {
    std::vector<CgmElement> all = {CraftedElement(cgm::BEGIN_METAFILE, {1, 'C'})};
    for (int i = 0; i < count; ++i) {
        CraftedBytes extent;
        AppendWords(extent, {0, 0, 32766, i == 0 ? 100 : 32766});
        all.push_back(CraftedElement(cgm::BEGIN_PICTURE, {1, 'P'}));
        all.push_back(CraftedElement(cgm::VDC_EXTENT, extent));
        all.push_back(CraftedElement(cgm::BEGIN_PICTURE_BODY, {}));
        all.push_back(CraftedElement(cgm::END_PICTURE, {}));
    }
    all.push_back(CraftedElement(cgm::END_METAFILE, {}));
    return EncodeCgm(all);
}

// One RECTANGLE over the whole picture in a hatch interior.
inline CraftedBytes HatchedPage() {
    CraftedBytes hatch, index, corners;
    AppendWords(hatch, {3});
    AppendWords(index, {3});
    AppendWords(corners, {0, 0, 32766, 32766});
    return CraftedPicture({CraftedElement(cgm::INTERIOR_STYLE, hatch), CraftedElement(cgm::HATCH_INDEX, index),
                           CraftedElement(cgm::RECTANGLE, corners)});
}

// `count` short TEXTs, each in the next of `fonts` fonts of the FONT LIST
// in turn.
inline CraftedBytes TextsInTurnsOfFonts(int count, int fonts) {
    CraftedBytes list;
    for (int i = 0; i < fonts; ++i) {
        const std::string name = "Face" + std::to_string(i);
        list.push_back(static_cast<std::uint8_t>(name.size()));
        list.insert(list.end(), name.begin(), name.end());
    }
    CraftedBytes extent;
    AppendWords(extent, {0, 0, 32766, 32766});
    std::vector<CgmElement> all = {CraftedElement(cgm::BEGIN_METAFILE, {1, 'C'}), CraftedElement(cgm::FONT_LIST, list),
                                   CraftedElement(cgm::BEGIN_PICTURE, {1, 'P'}),
                                   CraftedElement(cgm::VDC_EXTENT, extent),
                                   CraftedElement(cgm::BEGIN_PICTURE_BODY, {})};
    for (int i = 0; i < count; ++i) {
        CraftedBytes font, text;
        AppendWords(font, {1 + i % fonts});
        AppendWords(text, {(i * 7919) % 32000, (i * 104729) % 32000, 1});
        text.push_back(5);
        for (char c : std::string("Hello")) text.push_back(static_cast<std::uint8_t>(c));
        all.push_back(CraftedElement(cgm::TEXT_FONT_INDEX, font));
        all.push_back(CraftedElement(cgm::TEXT, text));
    }
    all.push_back(CraftedElement(cgm::END_PICTURE, {}));
    all.push_back(CraftedElement(cgm::END_METAFILE, {}));
    return EncodeCgm(all);
}

}  // namespace picf::testing
