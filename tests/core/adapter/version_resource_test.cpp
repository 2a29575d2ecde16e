/*
 * Checks how version strings are read out of a driver file, from the file on disk down to the
 * bytes of its version block. Images are built in memory, written to a temporary folder for the
 * tests that read files, or damaged and passed straight to the resource finder. The finder returns
 * the version block, the query picks one value from it by path, and the narrowing turns its UTF-16
 * bytes into plain text. Damaged input has to end in "nothing found" without a read outside the
 * buffer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "adapter/file_version_info.h"
#include "adapter/version_resource.h"
#include "pe_writer.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

IFiles* const kFiles = &PlainFiles();

using test::TempDir;

// Builds an image with four known strings. Without the translation table the strings are still in
// the block, but nothing says which language they belong to.
std::vector<uint8_t> DriverImage(bool plus = false, bool translation = true) {
    pe::VersionInfo info;
    info.strings = {{"CompanyName", "NVIDIA Corporation"},
                    {"FileDescription", "NVIDIA Display Properties Extension"},
                    {"FileVersion", "6.14.10.4403"},
                    {"ProductName", "NVIDIA Windows Display Driver"}};
    info.translation = translation;
    return pe::BuildPeImage(pe::BuildVersionBlock(info), plus);
}

// Truncates what is there, so a test can write a second image under the same name.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(FileVersionInfo, ReadsTheStringsOfTheFirstTranslation) {
    TempDir dir;
    for (bool plus : {false, true}) {
        auto image = DriverImage(plus);
        Write(dir.file("nvcpl.dll"), image);
        CFileVersionInfo info(kFiles);
        ASSERT_TRUE(info.Read(dir.file("nvcpl.dll"))) << plus;
        EXPECT_EQ(info.fileLength, image.size());
        EXPECT_EQ(info.FileVersion, "6.14.10.4403");
        EXPECT_EQ(info.CompanyName, "NVIDIA Corporation");
        EXPECT_EQ(info.ProductName, "NVIDIA Windows Display Driver");
        // The image has no such string, and a missing string gives an empty field, not a failed
        // read.
        EXPECT_EQ(info.Comments, "");
    }
}

TEST(FileVersionInfo, FindsANameWithoutRegardToCase) {
    TempDir dir;
    // Stored in capitals and asked for in small letters, which a case-sensitive file system would
    // not match by itself.
    Write(dir.file("NVCPL.DLL"), DriverImage());
    CFileVersionInfo info(kFiles);
    EXPECT_TRUE(info.Read(dir.file("nvcpl.dll")));
    EXPECT_EQ(info.FileVersion, "6.14.10.4403");
}

TEST(FileVersionInfo, APipeOrAFolderInTheFilesPlaceIsNotReadAndNotWaitedOn) {
    TempDir dir;
    // Opening a pipe for reading blocks until a writer comes, so the kind of file has to be known
    // before the open.
    ASSERT_EQ(::mkfifo(dir.file("nvcpl.dll").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("nvapi.dll").c_str(), 0700), 0);
    CFileVersionInfo info(kFiles);
    EXPECT_FALSE(info.Read(dir.file("nvcpl.dll")));  // opening it for reading would wait
    EXPECT_FALSE(info.Read(dir.file("nvapi.dll")));
    EXPECT_EQ(info.fileLength, 0u);
}

TEST(FileVersionInfo, NoTranslationTableGivesEmptyFields) {
    TempDir dir;
    Write(dir.file("a.dll"), DriverImage(false, false));
    CFileVersionInfo info(kFiles);
    // The read succeeds because the version block is there. The fields stay empty since the
    // strings are looked up through the language given in the table.
    EXPECT_TRUE(info.Read(dir.file("a.dll")));
    EXPECT_EQ(info.FileVersion, "");
}

TEST(FileVersionInfo, FieldsAreEmptiedByEveryRead) {
    TempDir dir;
    Write(dir.file("a.dll"), DriverImage());
    Write(dir.file("b.dll"), {'n', 'o', 't', ' ', 'p', 'e'});
    CFileVersionInfo info(kFiles);
    ASSERT_TRUE(info.Read(dir.file("a.dll")));
    // A failed read must not leave the strings of the file before it, or they would pass for those
    // of this one.
    EXPECT_FALSE(info.Read(dir.file("b.dll")));
    EXPECT_EQ(info.FileVersion, "");
    EXPECT_FALSE(info.Read(dir.file("missing.dll")));
    EXPECT_FALSE(info.Read(dir.path()));
}

// Every damaged image gives "no resource", never a crash (the sanitizers watch the reads).
TEST(VersionResource, DamagedImagesHaveNoResource) {
    const auto good = DriverImage();
    // The undamaged image has to be accepted first, otherwise the refusals below would prove
    // nothing.
    ASSERT_TRUE(FindVersionResource(
        std::string_view(reinterpret_cast<const char*>(good.data()), good.size())));
    auto view = [](const std::vector<uint8_t>& b) {
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    };
    // Every truncation.
    for (size_t n = 0; n < good.size(); n += 7) {
        // A copy with a buffer of its own lets the sanitizers see a read past the cut; a shorter
        // view of the good image would hide it.
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        auto found = FindVersionResource(view(cut));
        if (found) {  // the block may end before the file does; then it must be whole
            EXPECT_LE(found->size(), n);
        }
    }
    // One kind of damage: the four bytes at a file offset are overwritten with the value.
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // In a resource entry the top bit marks a subdirectory and the other bits are an offset from
    // the start of the resource section. 0x80000018 thus means the directory at 0x18, just after
    // the root's 16-byte header and single 8-byte entry. Following such a link back without a
    // limit on depth would never end.
    const Damage kDamage[] = {
        {"type entry points back at the root", pe::kTypeEntryData, 0x80000000u},
        {"name entry points back at the root", pe::kNameEntryData, 0x80000000u},
        {"name entry points at itself", pe::kNameEntryData, 0x80000018u},
        {"language entry is a directory again", pe::kLanguageEntryData, 0x80000018u},
        {"directory outside the section", pe::kTypeEntryData, 0x8FFFFFF0u},
        {"data entry outside the section", pe::kLanguageEntryData, 0x00FFFFF0u},
        {"PE header offset past the end", 0x3C, 0xFFFFFFF0u},
        {"huge entry count", pe::kRsrcFileOffset + 12, 0xFFFFFFFFu},
        {"data size larger than the file", pe::kRsrcFileOffset + 0x48 + 4, 0x7FFFFFFFu},
        {"data RVA before the section", pe::kRsrcFileOffset + 0x48, 0x00000010u},
    };
    for (const auto& d : kDamage) {
        std::vector<uint8_t> bad = good;
        // Lowest byte first, as PE fields are stored: 0x80000018 becomes 18 00 00 80.
        for (int i = 0; i < 4; ++i) bad[d.at + i] = static_cast<uint8_t>(d.value >> (8 * i));
        EXPECT_FALSE(FindVersionResource(view(bad))) << d.what;
    }
    std::vector<uint8_t> notPe = good;
    // Breaks the "MZ" mark at the start of the file while the rest stays whole.
    notPe[0] = 'X';
    EXPECT_FALSE(FindVersionResource(view(notPe)));
}

TEST(VersionResource, DamagedVersionBlocksAnswerNothing) {
    pe::VersionInfo info;
    info.strings = {{"FileVersion", "6.14.10.441"}};
    const auto block = pe::BuildVersionBlock(info);
    std::vector<uint8_t> value;
    bool text = false;
    // Names in the path match without regard to case: the block has "FileVersion" and the query
    // asks for "fileversion".
    ASSERT_TRUE(QueryVersionValue(block, "\\StringFileInfo\\040904b0\\fileversion", &value, &text));
    EXPECT_TRUE(text);
    EXPECT_EQ(NarrowFromUtf16(value.data(), value.size()), "6.14.10.441");
    EXPECT_FALSE(
        QueryVersionValue(block, "\\StringFileInfo\\04070000\\FileVersion", &value, &text));
    // The answers are not checked here, as a cut may leave the value whole; the calls are made for
    // the sanitizers to watch.
    for (size_t n = 0; n < block.size(); ++n) {
        std::vector<uint8_t> cut(block.begin(), block.begin() + n);
        QueryVersionValue(cut, "\\StringFileInfo\\040904B0\\FileVersion", &value, &text);
        QueryVersionValue(cut, "\\VarFileInfo\\Translation", &value, &text);
    }
    std::vector<uint8_t> zeroLength = block;
    // The first two bytes are the block's own length. A length of 0 must give no answer, and a
    // walk that advanced by it would stand still.
    zeroLength[0] = zeroLength[1] = 0;
    EXPECT_FALSE(QueryVersionValue(zeroLength, "\\VarFileInfo\\Translation", &value, &text));
}

TEST(VersionResource, NarrowsUtf16) {
    // 0xE9 and the surrogate pair D83D DE00 give one question mark each, and the zero unit ends
    // the text before the Y.
    const uint8_t text[] = {'G', 0, 'F', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 'X', 0, 0, 0, 'Y', 0};
    EXPECT_EQ(NarrowFromUtf16(text, sizeof text), "GF??X");
    // Three bytes hold one whole unit, and the odd byte after it is ignored.
    EXPECT_EQ(NarrowFromUtf16(text, 3), "G");
}

}  // namespace
}  // namespace kestrone
