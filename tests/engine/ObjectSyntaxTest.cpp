// Reading values out of object text: a dictionary's own keys, an object's
// value after its header, and a value that is one reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PdfObjectSyntax.h"
#include "engine/PdfStringRewriter.h"

TEST(ObjectSyntaxTest, DictionaryValueReadsOnlyTheDictionarysOwnKeys) {
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"12 0 obj\n<< /Subtype /Widget /Parent 7 0 R >>\nendobj", "/Parent", "7 0 R"},
        {"12 0 obj<</Subtype/Widget/Parent 7 0 R>>endobj", "/Subtype", "/Widget"},
        // A key of an inner dictionary, a key's name inside a string, a
        // longer name that begins with the key: none is the key.
        {"<< /MK << /Parent 3 0 R >> /T (/Parent 4 0 R) /Parents 5 0 R >>", "/Parent", ""},
        {"<< /DR << /Font << /Helv 5 0 R >> >> /DA (/Helv 0 Tf 0 g) >>", "/DR", "<< /Font << /Helv 5 0 R >> >>"},
        {"<< /DR << /Font << /Helv 5 0 R >> >> /DA (/Helv 0 Tf 0 g) >>", "/DA", "(/Helv 0 Tf 0 g)"},
        {"<< /Annots [1 0 R 2 0 R] /NeedAppearances true >>", "/NeedAppearances", "true"},
        // The first of two, and a dictionary that does not close.
        {"<< /Q 1 /Q 2 >>", "/Q", "1"},
        {"<< /A 1 /Q 2", "/Q", "2"},
        // An array object has no keys.
        {"11 0 obj [/Parent 3 0 R] endobj", "/Parent", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pdfsyntax::DictionaryValue(c.text, c.key), c.value) << c.text;
}

TEST(ObjectSyntaxTest, ObjectValueAndLoneReference) {
    EXPECT_EQ(pdfsyntax::ObjectValue("11 0 obj\n[12 0 R 13 0 R]\nendobj"), "[12 0 R 13 0 R]");
    EXPECT_EQ(pdfsyntax::ObjectValue("9 0 obj<</Fields[]>>endobj"), "<</Fields[]>>");
    EXPECT_EQ(pdfsyntax::ObjectValue("9 0 obj endobj"), "");
    EXPECT_EQ(pdfsyntax::ObjectValue("no header"), "");

    pdfsyntax::Reference ref;
    ASSERT_TRUE(pdfsyntax::IsLoneReference("12 3 R", ref));
    EXPECT_EQ(ref.number, 12);
    EXPECT_EQ(ref.generation, 3);
    EXPECT_TRUE(pdfsyntax::IsLoneReference(" 12 0 R\n", ref));
    for (const char* other : {"", "[12 0 R]", "12 0 R 13 0 R", "<< /A 1 0 R >>", "12 0", "null"})
        EXPECT_FALSE(pdfsyntax::IsLoneReference(other, ref)) << other;
}

// An array's items whole: a reference, a nested array or dictionary, a
// string that holds brackets; comments between items are no items.
TEST(ObjectSyntaxTest, ArrayItems) {
    const struct {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"[(one) 12 0 R (two) [5 1 R /XYZ 0 792 null]]", {"(one)", "12 0 R", "(two)", "[5 1 R /XYZ 0 792 null]"}},
        {" [<6f6e65> << /D [3 0 R /Fit] >> (a ] b) % 9 0 R ]\n/Name 4]", {"<6f6e65>", "<< /D [3 0 R /Fit] >>", "(a ] b)", "/Name", "4"}},
        {"[1 0 2 0 R]", {"1", "0", "2 0 R"}},
        {"[]", {}},
        {"[(not closed) 7 0 R", {"(not closed)", "7 0 R"}},
        {"<< /Names [(a) 1 0 R] >>", {}},
        {"12 0 R", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> items;
        for (std::string_view item : pdfsyntax::ArrayItems(c.text)) items.emplace_back(item);
        EXPECT_EQ(items, c.items) << c.text;
    }
}

// Names and strings as written and as read: every byte comes back.
TEST(ObjectSyntaxTest, NamesAndStringsReadAsTheyAreWritten) {
    EXPECT_EQ(pdfstring::DecodeName("/Chapter#20One"), "Chapter One");
    EXPECT_EQ(pdfstring::NameText("Chapter One"), "/Chapter#20One");
    EXPECT_EQ(pdfstring::NameText("two_1"), "/two_1");
    const std::string bytes("a(b)\\c\r\n#/\0\xfe", 11);
    EXPECT_EQ(pdfstring::DecodeName(pdfstring::NameText(bytes)), bytes);
    for (bool hex : {false, true}) {
        std::string read;
        bool readHex = !hex;
        ASSERT_TRUE(pdfstring::ReadStringValue(" " + pdfstring::StringValueText(bytes, hex), read, readHex));
        EXPECT_EQ(read, bytes);
        EXPECT_EQ(readHex, hex);
    }
    std::string read;
    bool hex = false;
    for (const char* other : {"/Name", "<< /D 1 >>", "[(a)]", "(not closed", ""})
        EXPECT_FALSE(pdfstring::ReadStringValue(other, read, hex)) << other;
}
