// Reading values out of object text: a dictionary's own keys, an object's
// value after its header, and a value that is one reference.
#include <gtest/gtest.h>

#include "engine/PdfObjectSyntax.h"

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
