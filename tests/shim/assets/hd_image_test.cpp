// The BMP and PNG readers over bytes in memory, with pictures from the test-world
// generator.
#include "shim/assets/hd_image.h"

#include "testworld/gen/hd_images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using testworld::BmpLayout;
using testworld::ImageBytes;

namespace {

// The readers hand their pixels over as a block that the caller owns and releases with free, so
// the smart pointer needs this deleter instead of the default delete.
struct Freed {
    void operator()(std::uint32_t* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<std::uint32_t, Freed>;

// Chooses the reader by the first bytes: a PNG signature leads to the PNG reader with the expected
// size 1024 x 768 and alpha forced to opaque, anything else leads to the BMP reader. A file too
// short or unknown therefore gets a BMP reason.
Pixels readBackground(const ImageBytes& bytes, std::string& reason) {
    hd_memory_source source(bytes);
    const char* why = nullptr;
    // The size test comes first because png_signature gets a bare pointer and could not tell that
    // fewer than 8 bytes are there.
    Pixels p(bytes.size() >= 8 && png_signature(bytes.data()) ? png_image_read(source, 1024, 768, true, &why)
                                                                : bmp_image_read(source, &why));
    // A null reason becomes an empty string, so callers can compare success and refusal in the
    // same way.
    reason = why ? why : "";
    return p;
}

// Compares whole 32-bit pixels, alpha included. The block must hold at least want.size() pixels,
// since a bare pointer carries no length; callers check it for null first.
bool samePixels(const std::uint32_t* got, const std::vector<std::uint32_t>& want) {
    return std::memcmp(got, want.data(), want.size() * 4) == 0;
}

// A source that fails its n-th operation of one kind, to reach the refusals no file's
// bytes can cause.
class FailingSource : public hd_image_source {
public:
    enum What { Size, Seek, Read };
    // nth counts from 1: with 2, the first operation of the chosen kind succeeds and the second
    // fails.
    FailingSource(const ImageBytes& b, What what, int nth) : inner_(b), what_(what), left_(nth) {}
    // A failing operation stops before it reaches the inner source, so neither the output nor the
    // read position changes.
    bool size(std::uint64_t& out) override { return !fails(Size) && inner_.size(out); }
    bool seek(std::uint64_t p) override { return !fails(Seek) && inner_.seek(p); }
    bool read(void* b, std::size_t n, std::size_t& got) override { return !fails(Read) && inner_.read(b, n, got); }

private:
    // The kind is compared first, so other operations do not use up the countdown. It fails on the
    // step from 1 to 0; after that the count is negative and later operations of the kind succeed
    // again.
    bool fails(What w) { return w == what_ && --left_ == 0; }
    hd_memory_source inner_;
    What what_;
    int left_;
};

}  // namespace

// One picture is written in six encodings and has to come back word for word from each. Junk in a
// fourth byte that reached the alpha channel, or rows in the wrong order, would break the
// comparison.
TEST(HdImage, EveryBmpLayoutAndPngGiveThePictureOpaque) {
    const std::vector<std::uint32_t> picture = testworld::backgroundPicture("layouts");
    struct Case {
        const char* what;
        ImageBytes bytes;
    };
    const Case cases[] = {
        {"24-bit bottom-up", testworld::bmpFile(picture, BmpLayout::Bottom24)},
        {"32-bit top-down, junk in the fourth byte", testworld::bmpFile(picture, BmpLayout::TopDown32)},
        {"bit fields after a 40-byte header", testworld::bmpFile(picture, BmpLayout::BitFields32)},
        {"bit fields in a v5 header, alpha mask 0xFF000000", testworld::bmpFile(picture, BmpLayout::BitFieldsV5)},
        {"10-bit channels, scaled", testworld::bmpFile(picture, BmpLayout::BitFields10)},
        {"PNG", testworld::pngFile(picture, 1024, 768)},
    };
    for (const Case& c : cases) {
        std::string reason;
        Pixels p = readBackground(c.bytes, reason);
        // The pointer has to be checked with an ASSERT, because samePixels reads through it on the
        // next line.
        ASSERT_TRUE(p) << c.what << ": " << reason;
        EXPECT_TRUE(samePixels(p.get(), picture)) << c.what;
    }
}

TEST(HdImage, PngAlphaIsKeptOrForcedAndTransparentPixelsAreZero) {
    // The four alphas are 0, 0x80, 0xFF and 1: fully transparent, partly transparent, opaque, and
    // the smallest value that still counts as visible.
    const std::vector<std::uint32_t> px = {0x00FF0000u, 0x80112233u, 0xFF445566u, 0x01000000u};
    const ImageBytes png = testworld::pngFile(px, 2, 2);
    for (bool opaque : {false, true}) {
        hd_memory_source source(png);
        const char* reason = nullptr;
        Pixels p(png_image_read(source, 2, 2, opaque, &reason));
        ASSERT_TRUE(p) << reason;
        const std::uint32_t* got = p.get();
        if (opaque) {
            // Forcing opacity keeps the colour of a transparent pixel: 0x00FF0000 becomes
            // 0xFFFF0000 here, while the other mode turns the same pixel into 0.
            EXPECT_EQ(got[0], 0xFFFF0000u);
            EXPECT_EQ(got[1], 0xFF112233u);
        } else {
            EXPECT_EQ(got[0], 0u);  // fully transparent, whatever its colour bytes
            EXPECT_EQ(got[1], 0x80112233u);
            // Alpha 1 is not rounded down to transparent, so this black pixel keeps its value.
            EXPECT_EQ(got[3], 0x01000000u);
        }
        EXPECT_EQ(got[2], 0xFF445566u);
    }
}

TEST(HdImage, BrokenTwinsAreRefusedWithTheirReason) {
    for (const testworld::BrokenImage& b : testworld::brokenBackgrounds()) {
        if (b.reason == "image-read-failed") continue;  // decided before a reader is chosen
        std::string reason;
        EXPECT_FALSE(readBackground(b.bytes, reason)) << b.file;
        // The exact reason is compared, so a file that is refused by a different check than the
        // intended one fails the test as well.
        EXPECT_EQ(reason, b.reason) << b.file;
    }
}

// A mask is valid when its set bits form one unbroken run. The shift is the position of the lowest
// set bit and the maximum is the mask moved down by it: 0x0000F800 >> 11 gives 31. An empty mask
// and masks with a gap, such as 5 (binary 101), are refused.
TEST(HdImage, ColourMasks) {
    struct Case {
        std::uint32_t mask;
        bool ok;
        unsigned shift;
        std::uint32_t maximum;
    };
    const Case cases[] = {
        {0x00FF0000, true, 16, 255}, {0x000003FF, true, 0, 1023},  {0x80000000, true, 31, 1},
        {0xFFFFFFFF, true, 0, 0xFFFFFFFF}, {0x0000F800, true, 11, 31}, {0, false, 0, 0},
        {0x00FF00FF, false, 0, 0}, {0x00000005, false, 0, 0},
    };
    for (const Case& c : cases) {
        bmp_channel ch;
        ASSERT_EQ(bmp_mask(c.mask, ch), c.ok) << std::hex << c.mask;
        // The channel is read on success only; after a refusal its fields carry no promise.
        if (c.ok) {
            EXPECT_EQ(ch.shift, c.shift) << std::hex << c.mask;
            EXPECT_EQ(ch.maximum, c.maximum) << std::hex << c.mask;
        }
    }
}

TEST(HdImage, BmpMaskRulesAtTheirEdges) {
    // Overlapping masks, an alpha mask that overlaps, and an alpha mask of 0 with
    // compression 6, each in an otherwise valid file.
    const std::vector<std::uint32_t> picture = testworld::backgroundPicture("masks");
    ImageBytes v5 = testworld::bmpFile(picture, BmpLayout::BitFieldsV5);
    // Copies the valid file and overwrites the red, green, blue and alpha masks at bytes 54, 58,
    // 62 and 66 and the compression field at byte 30. The pixels stay as they were, so the verdict
    // depends on these five fields.
    auto withMasks = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a, std::uint32_t compression) {
        ImageBytes out = v5;
        const std::uint32_t v[] = {r, g, b, a};
        // Byte 54 is not a multiple of 4, hence memcpy and not a store through a 32-bit pointer.
        for (int i = 0; i < 4; ++i) std::memcpy(&out[54 + 4 * i], &v[i], 4);
        std::memcpy(&out[30], &compression, 4);
        return out;
    };
    struct Case {
        const char* what;
        ImageBytes bytes;
        const char* reason;
    };
    // Green 0x00FFFF00 shares bits 16 to 23 with red, alpha 0x1FF shares bits 0 to 7 with blue,
    // and alpha 0x50000000 has bits 28 and 30 set with a hole at 29. A zero alpha mask means no
    // alpha under compression 3 but is an error under 6.
    const Case cases[] = {
        {"green overlaps red", withMasks(0x00FF0000, 0x00FFFF00, 0xFF, 0, 3), "bmp-invalid-color-masks"},
        {"alpha overlaps blue", withMasks(0x00FF0000, 0xFF00, 0xFF, 0x000001FF, 3), "bmp-invalid-color-masks"},
        {"alpha 0 with compression 6", withMasks(0x00FF0000, 0xFF00, 0xFF, 0, 6), "bmp-invalid-color-masks"},
        {"alpha 0 with compression 3", withMasks(0x00FF0000, 0xFF00, 0xFF, 0, 3), ""},
        {"alpha with a gap, compression 3", withMasks(0x00FF0000, 0xFF00, 0xFF, 0x50000000, 3),
         "bmp-invalid-color-masks"},
    };
    for (const Case& c : cases) {
        std::string reason;
        Pixels p = readBackground(c.bytes, reason);
        EXPECT_EQ(reason, c.reason) << c.what;
        // An empty expected reason marks a file that must be accepted, and then the pixels have to
        // be right too.
        if (!*c.reason) {
            EXPECT_TRUE(p && samePixels(p.get(), picture)) << c.what;
        }
    }
}

TEST(HdImage, FailingFilesGiveTheirReasons) {
    const std::vector<std::uint32_t> picture = testworld::backgroundPicture("failing");
    const ImageBytes bmp = testworld::bmpFile(picture, BmpLayout::Bottom24);
    const ImageBytes png = testworld::pngFile(picture, 1024, 768);
    struct Case {
        // Points at bmp or png above. The address is compared below to choose the reader, so a
        // copy of the PNG bytes would be sent to the BMP reader.
        const ImageBytes* bytes;
        FailingSource::What what;
        int nth;
        const char* reason;
    };
    // Each count aims at one stage of reading. The 300th read falls among the pixels only while
    // the BMP reader takes them in many small reads; with fewer than 300 reads in total the
    // failure would not happen and the case would break.
    const Case cases[] = {
        {&bmp, FailingSource::Size, 1, "bmp-seek-failed"},
        {&bmp, FailingSource::Seek, 2, "bmp-seek-failed"},  // to the pixels
        {&bmp, FailingSource::Read, 1, "bmp-short-header"},
        {&bmp, FailingSource::Read, 300, "bmp-read-pixels-failed"},
        {&png, FailingSource::Size, 1, "png-read-failed"},
        {&png, FailingSource::Read, 1, "png-truncated"},
    };
    for (const Case& c : cases) {
        // The countdown is used up by a run, so each case needs a source of its own.
        FailingSource source(*c.bytes, c.what, c.nth);
        const char* reason = nullptr;
        Pixels p(c.bytes == &png ? png_image_read(source, 1024, 768, true, &reason) : bmp_image_read(source, &reason));
        EXPECT_FALSE(p);
        EXPECT_STREQ(reason, c.reason) << c.what << " " << c.nth;
    }
}

TEST(HdImage, PngChunkArrangement) {
    const std::vector<std::uint32_t> px(16 * 16, 0xFF204060u);
    const ImageBytes png = testworld::pngFile(px, 16, 16);
    // Take the file apart: signature, IHDR (and PLTE, where LodePNG chose a palette), the
    // IDAT data (one chunk from LodePNG), IEND.
    std::size_t at = 33;
    // PNG stores a chunk's length as four bytes, highest first. A whole chunk is 12 bytes longer
    // than its data: length, type and checksum.
    auto lengthAt = [&](std::size_t p) { return std::size_t(png[p]) << 24 | png[p + 1] << 16 | png[p + 2] << 8 | png[p + 3]; };
    while (at + 12 <= png.size() && std::memcmp(&png[at + 4], "IDAT", 4) != 0) at += 12 + lengthAt(at);
    // Without an IDAT chunk the walk ends at the end of the file; stopping here keeps the slices
    // below inside the buffer.
    ASSERT_LT(at + 12, png.size());
    // Starts after the 8 signature bytes and ends at IDAT, so a palette chunk, if there is one,
    // travels with IHDR and the data stays decodable.
    const ImageBytes ihdr(png.begin() + 8, png.begin() + static_cast<std::ptrdiff_t>(at));
    const std::size_t length = lengthAt(at);
    const ImageBytes data(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    // The compressed data is cut at an arbitrary byte, and each half gets its own chunk around it.
    // A reader has to join the halves before it inflates them.
    const ImageBytes half1(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length / 2));
    const ImageBytes half2(data.begin() + static_cast<std::ptrdiff_t>(length / 2), data.end());
    const ImageBytes idat = testworld::pngChunk("IDAT", data);
    const ImageBytes idat1 = testworld::pngChunk("IDAT", half1), idat2 = testworld::pngChunk("IDAT", half2);
    const ImageBytes text = testworld::pngChunk("tEXt", {'k', 0, 'v'});
    const ImageBytes iend = testworld::pngChunk("IEND", {});
    // Bytes 8 to 32 are the IHDR chunk alone: 13 data bytes plus 12, without a palette.
    const ImageBytes secondIhdr(png.begin() + 8, png.begin() + 33);
    const ImageBytes iendFull = testworld::pngChunk("IEND", {1});
    // Joins the signature and the given chunks in order. The chunks are passed by pointer, so they
    // must outlive the call, which the locals above do.
    auto file = [&](std::initializer_list<const ImageBytes*> chunks) {
        ImageBytes out(png.begin(), png.begin() + 8);
        for (const ImageBytes* c : chunks) out.insert(out.end(), c->begin(), c->end());
        return out;
    };
    struct Case {
        const char* what;
        ImageBytes bytes;
        const char* reason;
    };
    // The interrupted run carries the same two halves as the accepted split run, so the text
    // between them is what makes it invalid. Text outside the run is harmless until IEND, after
    // which nothing may follow.
    const Case cases[] = {
        {"split IDAT run", file({&ihdr, &idat1, &idat2, &iend}), ""},
        {"text before and after the IDAT run", file({&ihdr, &text, &idat, &text, &iend}), ""},
        {"IDAT run interrupted", file({&ihdr, &idat1, &text, &idat2, &iend}), "png-invalid"},
        {"second IHDR", file({&ihdr, &idat, &secondIhdr, &iend}), "png-invalid"},
        {"no IDAT", file({&ihdr, &text, &text, &iend}), "png-invalid"},
        {"no IEND", file({&ihdr, &idat, &text}), "png-invalid"},
        {"IEND with data", file({&ihdr, &idat, &iendFull}), "png-invalid"},
        {"chunk after IEND", file({&ihdr, &idat, &iend, &text}), "png-invalid"},
        {"a second IEND", file({&ihdr, &idat, &iend, &iend}), "png-invalid"},
    };
    for (const Case& c : cases) {
        hd_memory_source source(c.bytes);
        const char* reason = nullptr;
        Pixels p(png_image_read(source, 16, 16, false, &reason));
        EXPECT_STREQ(reason ? reason : "", c.reason) << c.what;
        if (!*c.reason) {
            // Index 255 is the last of the 16 x 16 pixels, which shows that decoding reached the
            // end of the picture.
            EXPECT_TRUE(p && p.get()[255] == 0xFF204060u) << c.what;
        }
    }
}

TEST(HdImage, PngSizeLimits) {
    const ImageBytes png = testworld::pngFile(std::vector<std::uint32_t>(4, 0xFF000000u), 2, 2);
    // The refusals share one reason, whether the size is out of range or just differs from the 2 x
    // 2 in IHDR. 2 x 8193 has few pixels, so its long side is what counts; 1025 x 1024 is 1024
    // pixels more than 1024 x 1024.
    struct Case {
        unsigned width, height;
        const char* reason;
    };
    // The expected size is checked before the file is touched, then against IHDR.
    const Case cases[] = {{0, 2, "png-dimensions"},    {2, 8193, "png-dimensions"}, {1025, 1024, "png-dimensions"},
                          {1024, 1024, "png-dimensions"}, {2, 3, "png-dimensions"}, {2, 2, ""}};
    for (const Case& c : cases) {
        hd_memory_source source(png);
        const char* reason = nullptr;
        Pixels p(png_image_read(source, c.width, c.height, false, &reason));
        EXPECT_STREQ(reason ? reason : "", c.reason) << c.width << "x" << c.height;
    }
    // One byte more than 16 MiB (16777216). The front is a valid PNG and the rest zeros, so the
    // file size is what has to decide.
    ImageBytes big(16777217, 0);
    std::memcpy(big.data(), png.data(), png.size());
    hd_memory_source source(big);
    const char* reason = nullptr;
    // Wrapping the result frees the block even if the reader wrongly returns one.
    EXPECT_FALSE(Pixels(png_image_read(source, 2, 2, false, &reason)));
    EXPECT_STREQ(reason, "png-file-size");
}

TEST(HdImage, PngWhoseDataInflatesBeyondItsSizeIsRefused) {
    // A 1 x 1 image whose IDAT inflates far beyond what a 1 x 1 picture needs (the
    // decoder stops at 1 * 1 * 16 + 1024 bytes).
    const ImageBytes png = testworld::pngFile(std::vector<std::uint32_t>(1, 0xFF0000FFu), 1, 1);
    const ImageBytes bomb =
        testworld::pngFile(std::vector<std::uint32_t>(64 * 64, 0xFF0000FFu), 64, 64);  // 16 KiB of scanlines
    ImageBytes out(png.begin(), png.begin() + 33);  // signature and the 1 x 1 IHDR
    // Both IHDR chunks end at byte 33, so the cut falls between chunks and leaves them whole. The
    // refusal then comes from the amount of data and not from a damaged chunk.
    out.insert(out.end(), bomb.begin() + 33, bomb.end());
    hd_memory_source source(out);
    const char* reason = nullptr;
    EXPECT_FALSE(Pixels(png_image_read(source, 1, 1, false, &reason)));
    EXPECT_STREQ(reason, "png-decode-failed");
}
