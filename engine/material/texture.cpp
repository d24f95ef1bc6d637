#include "engine/material/texture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/material/color.h"

namespace orv {

namespace {

std::atomic<uint64_t> next_texture_id{1};

const std::array<float, 256>& srgb_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = srgb_to_linear(static_cast<float>(i) / 255.0f);
        return t;
    }();
    return table;
}

uint8_t to_byte(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0f), 0l, 255l));
}

}  // namespace

namespace {

// to_byte(linear_to_srgb(v)) without a pow per texel: thresholds[k] is the least linear value
// that gives a byte above k, found once by bisection over the floats (positive floats order
// like their bit patterns), so the bytes are exactly those of the direct formula.
const std::array<float, 255>& srgb_byte_thresholds() {
    static const std::array<float, 255> table = [] {
        std::array<float, 255> t{};
        auto byte_of = [](float v) { return int(to_byte(linear_to_srgb(v))); };
        auto bits = [](float f) {
            uint32_t u;
            std::memcpy(&u, &f, sizeof u);
            return u;
        };
        auto from_bits = [](uint32_t u) {
            float f;
            std::memcpy(&f, &u, sizeof f);
            return f;
        };
        for (int k = 0; k < 255; ++k) {
            uint32_t lo = 0, hi = bits(1.0f);  // byte_of(lo) <= k < byte_of(hi)
            while (hi - lo > 1) {
                uint32_t mid = lo + (hi - lo) / 2;
                (byte_of(from_bits(mid)) > k ? hi : lo) = mid;
            }
            t[size_t(k)] = from_bits(hi);
        }
        return t;
    }();
    return table;
}

// The byte at the start of each 1/4096 of the linear range. The curve never climbs more
// than one byte over such a step, so a value's byte is that one or the next.
constexpr int SRGB_STEPS = 4096;
const std::array<uint8_t, SRGB_STEPS>& srgb_step_bytes() {
    static const std::array<uint8_t, SRGB_STEPS> table = [] {
        const auto& t = srgb_byte_thresholds();
        std::array<uint8_t, SRGB_STEPS> b{};
        for (int i = 0; i < SRGB_STEPS; ++i) {
            float v = float(i) / float(SRGB_STEPS);
            b[size_t(i)] = uint8_t(std::upper_bound(t.begin(), t.end(), v) - t.begin());
        }
        return b;
    }();
    return table;
}

uint8_t linear_to_srgb_byte(float v) {
    const auto& t = srgb_byte_thresholds();
    const auto& steps = srgb_step_bytes();
    // v * 4096 is exact, so the step found holds v.
    int i = std::clamp(int(v * float(SRGB_STEPS)), 0, SRGB_STEPS - 1);
    int b = steps[size_t(i)];
    return static_cast<uint8_t>(b + (b < 255 && v >= t[size_t(std::min(b, 254))]));
}

}  // namespace

float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float c) {
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

Vec4 Color::linear() const {
    return Vec4(srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b), a);
}

namespace {

// A level whose sides each halve exactly (or stay at 1): every texel is the mean of a block
// of bw x bh, summed in the order of the general loop in downsample, and turned back into a
// byte the same way, so the bytes are the same; only the per-texel block bounds, the channel
// loop and the calls per value are gone.
template <int C>
void halve_exactly(const TextureLevel& src, TextureLevel& out, const float* const* value_of,
                   int colour_channels) {
    const auto& thresholds = srgb_byte_thresholds();
    const auto& steps = srgb_step_bytes();
    // linear_to_srgb_byte, with its tables at hand.
    auto srgb_byte = [&](float v) {
        int i = std::clamp(int(v * float(SRGB_STEPS)), 0, SRGB_STEPS - 1);
        int b = steps[size_t(i)];
        return static_cast<uint8_t>(b + (b < 255 && v >= thresholds[size_t(std::min(b, 254))]));
    };
    // to_byte for a mean of fractions, 0 <= v <= 1: halves round up as lround rounds them
    // (x - r is exact below 2^23).
    auto plain_byte = [](float v) {
        float x = v * 255.0f;
        int r = int(x);
        r += x - float(r) >= 0.5f;
        return static_cast<uint8_t>(std::clamp(r, 0, 255));
    };
    const int bw = src.width / out.width, bh = src.height / out.height;
    const float inv = 1.0f / static_cast<float>(bw * bh);
    const size_t src_row = static_cast<size_t>(src.width) * C;
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row0 = &src.pixels[static_cast<size_t>(y) * bh * src_row];
        const uint8_t* row1 = bh == 2 ? row0 + src_row : nullptr;
        uint8_t* dst = &out.pixels[static_cast<size_t>(y) * out.width * C];
        for (int x = 0; x < out.width; ++x, dst += C) {
            const uint8_t* a = row0 + static_cast<size_t>(x) * bw * C;
            const uint8_t* b = row1 ? row1 + static_cast<size_t>(x) * bw * C : nullptr;
            for (int c = 0; c < C; ++c) {
                const float* v = value_of[c];
                float sum = 0.0f;
                sum += v[a[c]];
                if (bw == 2) sum += v[a[C + c]];
                if (b) {
                    sum += v[b[c]];
                    if (bw == 2) sum += v[b[C + c]];
                }
                float m = sum * inv;
                dst[c] = c < colour_channels ? srgb_byte(m) : plain_byte(m);
            }
        }
    }
}

}  // namespace

TextureLevel downsample(const TextureLevel& src, int channels, bool srgb) {
    TextureLevel out;
    out.width = std::max(1, src.width / 2);
    out.height = std::max(1, src.height / 2);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * channels);
    // Alpha is always linear; so is everything of a linear texture.
    const int colour_channels = !srgb                              ? 0
                                : (channels == 2 || channels == 4) ? channels - 1
                                                                   : channels;
    // Per channel, the value of each byte: linear light for colour, a plain fraction else.
    static const std::array<float, 256> plain = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[size_t(i)] = static_cast<float>(i) / 255.0f;
        return t;
    }();
    const float* value_of[4];
    for (int c = 0; c < channels; ++c)
        value_of[c] = c < colour_channels ? srgb_table().data() : plain.data();
    const bool exact_x = src.width == 2 * out.width || src.width == 1;
    const bool exact_y = src.height == 2 * out.height || src.height == 1;
    if (exact_x && exact_y) {
        switch (channels) {
            case 1:
                halve_exactly<1>(src, out, value_of, colour_channels);
                return out;
            case 2:
                halve_exactly<2>(src, out, value_of, colour_channels);
                return out;
            case 3:
                halve_exactly<3>(src, out, value_of, colour_channels);
                return out;
            case 4:
                halve_exactly<4>(src, out, value_of, colour_channels);
                return out;
            default:
                break;
        }
    }
    float sum[4];
    for (int y = 0; y < out.height; ++y) {
        // Source rows covered by this texel; odd sizes fold the leftover row in.
        int y0 = y * src.height / out.height;
        int y1 = std::max(y0 + 1, ((y + 1) * src.height + out.height - 1) / out.height);
        for (int x = 0; x < out.width; ++x) {
            int x0 = x * src.width / out.width;
            int x1 = std::max(x0 + 1, ((x + 1) * src.width + out.width - 1) / out.width);
            for (int c = 0; c < channels; ++c) sum[c] = 0.0f;
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* row = &src.pixels[(static_cast<size_t>(sy) * src.width) * channels];
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < channels; ++c)
                        sum[c] += value_of[c][row[sx * channels + c]];
            }
            float inv = 1.0f / static_cast<float>((y1 - y0) * (x1 - x0));
            uint8_t* dst = &out.pixels[(static_cast<size_t>(y) * out.width + x) * channels];
            for (int c = 0; c < channels; ++c) {
                float v = sum[c] * inv;
                dst[c] = c < colour_channels ? linear_to_srgb_byte(v) : to_byte(v);
            }
        }
    }
    return out;
}

Texture::Texture(Token, int channels, bool srgb, std::string path)
    : channels_(channels), srgb_(srgb), path_(std::move(path)), id_(next_texture_id.fetch_add(1)) {}

std::shared_ptr<Texture> Texture::create(int width, int height, int channels,
                                         std::vector<uint8_t> pixels, bool srgb, bool mipmaps,
                                         std::string path) {
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4 ||
        pixels.size() != static_cast<size_t>(width) * height * channels) {
        log_warning(strprintf("Texture '%s': bad image data (%d x %d x %d, %zu bytes)",
                              path.c_str(), width, height, channels, pixels.size()));
        return nullptr;
    }
    auto tex = std::make_shared<Texture>(Token{}, channels, srgb, std::move(path));
    tex->levels_.push_back(TextureLevel{width, height, std::move(pixels)});
    if (mipmaps) {
        while (tex->levels_.back().width > 1 || tex->levels_.back().height > 1)
            tex->levels_.push_back(downsample(tex->levels_.back(), channels, srgb));
    }
    return tex;
}

std::shared_ptr<Texture> Texture::create_levels(std::vector<TextureLevel> levels, int channels,
                                                bool srgb, std::string path) {
    bool fits = !levels.empty() && channels >= 1 && channels <= 4;
    for (size_t i = 0; fits && i < levels.size(); ++i) {
        const TextureLevel& l = levels[i];
        fits = l.width > 0 && l.height > 0 &&
               l.pixels.size() == size_t(l.width) * size_t(l.height) * size_t(channels);
        if (fits && i > 0)
            fits = l.width == std::max(1, levels[i - 1].width / 2) &&
                   l.height == std::max(1, levels[i - 1].height / 2);
    }
    if (!fits) {
        log_warning(strprintf("Texture '%s': bad levels (%zu levels, %d channels)", path.c_str(),
                              levels.size(), channels));
        return nullptr;
    }
    auto tex = std::make_shared<Texture>(Token{}, channels, srgb, std::move(path));
    tex->levels_ = std::move(levels);
    return tex;
}

const TextureLevel& Texture::level(size_t i) const {
    std::lock_guard<std::mutex> lock(mutex_);
    ensure_pixels();
    return levels_[i];
}

size_t Texture::release_pixels() const {
    if (!can_release_pixels()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!resident_) return 0;
    size_t bytes = 0;
    for (TextureLevel& l : levels_) {
        bytes += l.pixels.size();
        std::vector<uint8_t>().swap(l.pixels);  // clear() would keep the capacity
    }
    resident_ = false;
    return bytes;
}

bool Texture::pixels_resident() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resident_;
}

size_t Texture::byte_size() const {
    size_t bytes = 0;
    for (const TextureLevel& l : levels_) bytes += size_t(l.width) * size_t(l.height) * channels_;
    return bytes;
}

void Texture::ensure_pixels() const {
    if (resident_) return;
    resident_ = true;
    if (levels_source_) {
        bool read = levels_source_(levels_);
        for (const TextureLevel& l : levels_)
            read =
                read && l.pixels.size() == size_t(l.width) * size_t(l.height) * size_t(channels_);
        if (read) return;
        log_warning(strprintf("Texture '%s': its pixels could not be read again; drawn black",
                              path_.c_str()));
        for (TextureLevel& l : levels_)
            l.pixels.assign(size_t(l.width) * size_t(l.height) * size_t(channels_), 0);
        return;
    }
    TextureLevel& base = levels_[0];
    const size_t want = size_t(base.width) * size_t(base.height) * size_t(channels_);
    if (!source_(base.pixels) || base.pixels.size() != want) {
        // The file changed or went away since: a black image of the same size keeps every
        // reader and upload going.
        log_warning(strprintf("Texture '%s': its pixels could not be read again; drawn black",
                              path_.c_str()));
        base.pixels.assign(want, 0);
    }
    for (size_t i = 1; i < levels_.size(); ++i)
        levels_[i].pixels = downsample(levels_[i - 1], channels_, srgb_).pixels;
}

Vec4 Texture::texel(int x, int y, size_t level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    ensure_pixels();
    const TextureLevel& l = levels_[std::min(level, levels_.size() - 1)];
    x = std::clamp(x, 0, l.width - 1);
    y = std::clamp(y, 0, l.height - 1);
    const uint8_t* p = &l.pixels[(static_cast<size_t>(y) * l.width + x) * channels_];
    Vec4 out(0, 0, 0, 1);
    for (int c = 0; c < channels_; ++c) out[c] = static_cast<float>(p[c]) / 255.0f;
    return out;
}

}  // namespace orv
