#include "pdfwriter/ImageFileStructure.h"

#include <algorithm>
#include <cstring>

namespace imagefile {

namespace {

bool IsStartOfFrame(unsigned code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool IsRestart(unsigned code) {
    return code >= 0xD0 && code <= 0xD7;
}

} // namespace

bool JpegStructureWalk::feed(const unsigned char* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size && m_state != State::Ended && m_state != State::Broken) {
        switch (m_state) {
        case State::StartFF:
            m_state = data[at++] == 0xFF ? State::StartD8 : State::Broken;
            break;
        case State::StartD8:
            m_state = data[at++] == 0xD8 ? State::Marker : State::Broken;
            break;
        case State::Marker:
            // The data holds no marker where one must be.
            m_state = data[at++] == 0xFF ? State::MarkerCode : State::Broken;
            break;
        case State::MarkerCode:
            if (data[at] == 0xFF) {
                ++at; // fill bytes before a marker
            } else {
                takeMarkerCode(data[at++]);
            }
            break;
        case State::LengthHigh:
            m_remaining = std::size_t(data[at++]) << 8;
            m_state = State::LengthLow;
            break;
        case State::LengthLow:
            m_remaining |= data[at++];
            if (m_remaining < 2) {
                m_state = State::Broken;
            } else {
                m_remaining -= 2;
                m_state = State::Segment;
            }
            break;
        case State::Segment: {
            const std::size_t step = std::min(m_remaining, size - at);
            at += step;
            m_remaining -= step;
            break;
        }
        case State::Entropy: {
            // The entropy-coded data runs to the next marker: a 0xFF that is
            // not a stuffed zero, a restart marker or a fill byte.
            const void* mark = std::memchr(data + at, 0xFF, size - at);
            if (mark == nullptr) {
                at = size;
            } else {
                at = std::size_t(static_cast<const unsigned char*>(mark) - data) + 1;
                m_state = State::EntropyFF;
            }
            break;
        }
        case State::EntropyFF: {
            const unsigned next = data[at++];
            if (next == 0x00 || IsRestart(next)) {
                m_state = State::Entropy;
            } else if (next != 0xFF) {
                takeMarkerCode(next);
            }
            break;
        }
        case State::Ended:
        case State::Broken:
            break;
        }
        if (m_state == State::Segment && m_remaining == 0) {
            endSegment();
        }
    }
    return m_state != State::Broken;
}

void JpegStructureWalk::takeMarkerCode(unsigned code) {
    if (code == 0xD9) {
        m_state = m_frame && m_scan ? State::Ended : State::Broken;
    } else if (code == 0x01 || IsRestart(code)) {
        m_state = State::Marker; // markers without a segment
    } else if (code == 0x00 || code == 0xD8) {
        m_state = State::Broken;
    } else {
        m_code = code;
        m_state = State::LengthHigh;
    }
}

void JpegStructureWalk::endSegment() {
    if (IsStartOfFrame(m_code)) {
        m_frame = true;
    }
    if (m_code != 0xDA) {
        m_state = State::Marker;
    } else if (!m_frame) {
        m_state = State::Broken;
    } else {
        m_scan = true;
        m_state = State::Entropy;
    }
}

bool IsCompleteJpeg(const unsigned char* data, std::size_t size) {
    JpegStructureWalk walk;
    walk.feed(data, size);
    return walk.complete();
}

} // namespace imagefile
