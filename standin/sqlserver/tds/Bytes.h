// Bounds-checked little/big-endian reading and writing of TDS byte streams. A reader never reads
// past its end: every getter reports failure instead, so a damaged message cannot overrun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tds {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const std::string& bytes)
        : data_(reinterpret_cast<const uint8_t*>(bytes.data())), size_(bytes.size()) {}

    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ == size_; }

    bool skip(size_t n) {
        if (n > remaining()) return false;
        pos_ += n;
        return true;
    }
    bool u8(uint8_t& v) {
        if (remaining() < 1) return false;
        v = data_[pos_++];
        return true;
    }
    bool u16le(uint16_t& v) { return le(v); }
    bool u32le(uint32_t& v) { return le(v); }
    bool u64le(uint64_t& v) { return le(v); }
    bool u16be(uint16_t& v) {
        if (remaining() < 2) return false;
        v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    bool bytes(size_t n, std::string& out) {
        if (n > remaining()) return false;
        out.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }
    // UCS-2LE text of n characters.
    bool ucs2(size_t chars, std::u16string& out) {
        if (chars > remaining() / 2) return false;
        out.resize(chars);
        for (size_t i = 0; i < chars; ++i)
            out[i] = static_cast<char16_t>(data_[pos_ + 2 * i] | data_[pos_ + 2 * i + 1] << 8);
        pos_ += 2 * chars;
        return true;
    }
    bool bVarchar(std::u16string& out) {  // BYTE char count + UCS-2
        uint8_t n;
        return u8(n) && ucs2(n, out);
    }
    bool usVarchar(std::u16string& out) {  // USHORT char count + UCS-2
        uint16_t n;
        return u16le(n) && ucs2(n, out);
    }

private:
    template <typename T>
    bool le(T& v) {
        if (remaining() < sizeof(T)) return false;
        T r = 0;
        for (size_t i = 0; i < sizeof(T); ++i) r |= static_cast<T>(data_[pos_ + i]) << (8 * i);
        v = r;
        pos_ += sizeof(T);
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

class ByteWriter {
public:
    std::string& str() { return out_; }
    const std::string& str() const { return out_; }
    size_t size() const { return out_.size(); }

    void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u16le(uint16_t v) { le(v, 2); }
    void u32le(uint32_t v) { le(v, 4); }
    void u64le(uint64_t v) { le(v, 8); }
    void u16be(uint16_t v) {
        u8(static_cast<uint8_t>(v >> 8));
        u8(static_cast<uint8_t>(v));
    }
    void u32be(uint32_t v) {
        u16be(static_cast<uint16_t>(v >> 16));
        u16be(static_cast<uint16_t>(v));
    }
    void raw(const std::string& b) { out_ += b; }
    void raw(const uint8_t* p, size_t n) { out_.append(reinterpret_cast<const char*>(p), n); }
    void ucs2(const std::u16string& s) {
        for (char16_t c : s) u16le(static_cast<uint16_t>(c));
    }
    // B_VARCHAR holds at most 255 characters; longer names are cut rather than mis-framed.
    void bVarchar(const std::u16string& s) {
        std::u16string t = s.size() > 255 ? s.substr(0, 255) : s;
        u8(static_cast<uint8_t>(t.size()));
        ucs2(t);
    }
    void usVarchar(const std::u16string& s) {
        std::u16string t = s.size() > 0xFFFF ? s.substr(0, 0xFFFF) : s;
        u16le(static_cast<uint16_t>(t.size()));
        ucs2(t);
    }
    // Overwrites a USHORT written earlier (token lengths known only after the body).
    void patchU16le(size_t at, uint16_t v) {
        out_[at] = static_cast<char>(v & 0xFF);
        out_[at + 1] = static_cast<char>(v >> 8);
    }

private:
    void le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::string out_;
};

}  // namespace tds
