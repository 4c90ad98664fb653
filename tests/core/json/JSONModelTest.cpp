#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "base/UPool.h"
#include "json/UJSON.h"
#include "json/UJSONHelper.h"

namespace slabling {
namespace {

// A failure reports the offset and reason but still returns, possibly with null, so callers have
// to cope with a missing value.
std::unique_ptr<TJSONValue> Parse(std::string_view text) {
  TJSONParseError error;
  auto value = ParseJSONValue(text, &error);
  EXPECT_TRUE(value) << "at " << error.Offset << ": " << error.Message << " in " << text;
  return value;
}

// A failed parse yields a marker text that matches no expected document, so the comparison fails
// without a null pointer being used.
std::string Rewrite(std::string_view text) {
  auto value = Parse(text);
  return value ? value->ToString() : "<no document>";
}

TEST(JSONText, CompactAsciiDocumentsComeBackByteForByte) {
  // Numbers come back exactly as they were written, 1E+2 and 5.967537E-05 included, so the tree
  // must keep their text and not recompute it from a double. Strings come back unchanged only
  // because these already use the writer's own forms, such as \/ and upper-case hex digits.
  const char* documents[] = {
      R"({})",
      R"([])",
      R"({"asset":{"generator":"UniGLTF-1.28","version":"2.0"},"buffers":[{"byteLength":34616}]})",
      R"({"images":[{"name":"fronttex","bufferView":0,"mimeType":"image\/png"}]})",
      R"({"a":[1,-2,3.5,1e5,1E+2,-0,0.000422204757,5.967537E-05],"b":[true,false,null],"c":""})",
      R"({"e":"tab\there\nquote\"back\\slash\/\b\f\r\u0001\u001F"})",
      R"([[[[[]]]],{"x":{"y":{}}}])",
      R"("just a string")",
      R"(-12.5e-3)",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    EXPECT_EQ(Rewrite(document), document);
  }
}

TEST(JSONText, OtherTextKeepsOrderNumbersAndDuplicates) {
  const std::string input =
      "\xEF\xBB\xBF { \"z\" : 1.0 ,\n\t\"a\": [ 1e5 , -0 , 1E+02 ],\r\n \"z\": \"second\", "
      "\"m\":\"caf\\u00e9 \xE6\x97\xA5\" }  \n";
  EXPECT_EQ(Rewrite(input),
            "{\"z\":1.0,\"a\":[1e5,-0,1E+02],\"z\":\"second\",\"m\":\"caf\xC3\xA9 \xE6\x97\xA5\"}");

  auto value = Parse(input);
  std::string z;
  ASSERT_TRUE(value->TryGetValue("z", z));
  EXPECT_EQ(z, "1.0");  // the first of the two members named z
}

TEST(JSONText, StringWriterEscapesAndEncodes) {
  struct Case {
    const char* Json;      // the string as JSON text
    const char* Expected;  // what the writer makes of it
  };
  // Surrogate pairs are joined before encoding: D83D and DE00 give 10000 + 3D * 400 + 200 = 1F600
  // in hex, written as four bytes. A surrogate without its partner becomes U+FFFD. In the case
  // with two high surrogates and a low one, only the first is alone; the other two form U+10000.
  const Case cases[] = {
      {R"("A\u00e9")", "\"A\xC3\xA9\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},
      {R"("line\nfeed")", R"("line\nfeed")"},
      {R"("\u0001")", R"("\u0001")"},
      {R"("\u001f")", R"("\u001F")"},
      {"\"\x7F\"", "\"\x7F\""},  // DEL is not escaped
      {R"("a/b")", R"("a\/b")"},
      {R"("\ud800")", "\"\xEF\xBF\xBD\""},    // lone high surrogate
      {R"("\udc00x")", "\"\xEF\xBF\xBDx\""},  // lone low surrogate
      {R"("\ud800\u0041")",
       "\"\xEF\xBF\xBD"
       "A\""},  // a high surrogate not followed by a low one
      {R"("\ud800\ud800\udc00")", "\"\xEF\xBF\xBD\xF0\x90\x80\x80\""},
      {"\"raw\ttab\x01\"", R"("raw\ttab\u0001")"},  // control characters arrive unescaped too
      {R"("\u0000")", R"("\u0000")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Json);
    EXPECT_EQ(Rewrite(c.Json), c.Expected);
  }
}

TEST(JSONText, LoneSurrogateIsKeptInGeneralizedForm) {
  auto value = Parse(R"("\ud800")");
  // The half pair is held in memory as the three bytes that UTF-8 arithmetic gives for D800. It
  // turns into U+FFFD only when written, so reading alone loses nothing.
  EXPECT_EQ(value->AsString()->Value(), "\xED\xA0\x80");
}

TEST(JSONText, MemberNamesAreEscapedLikeValues) {
  EXPECT_EQ(Rewrite(R"({"a/b\n\u00e9":1})"), "{\"a\\/b\\n\xC3\xA9\":1}");
  // Names and values with escapes one after the other, nested: each keeps its own text.
  EXPECT_EQ(Rewrite(R"({"n\u00e9":"v\u00e8","\t":{"\u0041":["\u00e0","\n"]}})"),
            "{\"n\xC3\xA9\":\"v\xC3\xA8\",\"\\t\":{\"A\":[\"\xC3\xA0\",\"\\n\"]}}");
}

// The one pass of ToBytes writes what a buffer sized by the estimate receives, for documents
// of any size (the buffer grows many times over a large one) and every kind of value.
TEST(JSONText, OnePassWritesWhatTheEstimatedBufferReceives) {
  std::mt19937 random(11);
  // From a single element to hundreds of thousands, so that both a buffer that never needs to grow
  // and one that grows repeatedly are covered.
  for (const std::size_t values : {std::size_t(1), std::size_t(50), std::size_t(200000)}) {
    SCOPED_TRACE(values);
    TJSONArray root;
    for (std::size_t i = 0; i < values; ++i) {
      auto object = std::make_unique<TJSONObject>();
      object->AddPair("n" + std::to_string(i % 7), std::make_unique<TJSONNumber>(double(random()) / 3));
      // Each string ends in a quote, a line feed and a two-byte character, so the written length
      // differs from the stored one and any offset error moves all that follows.
      object->AddPair("s", std::make_unique<TJSONString>(std::string(random() % 40, char('a' + i % 26)) + "\"\n\xC3\xA9"));
      object->AddPair("z", std::make_unique<TJSONString>());
      object->AddPair("b", std::make_unique<TJSONBool>(i % 2 == 0));
      object->AddPair("e", std::make_unique<TJSONArray>());
      root.Add(std::move(object));
    }
    // The estimate is the capacity this form of ToBytes needs, as it writes to a bare pointer. It
    // returns the end offset, which equals the length when starting from 0, and the resize cuts
    // off what was not used.
    TBytes sized(root.EstimatedByteSize());
    sized.resize(root.ToBytes(sized.data(), 0));
    const TBytes written = root.ToBytes();
    EXPECT_EQ(written, sized);
    EXPECT_TRUE(ParseJSONValue(written));
  }
}

TEST(JSONText, NullStringIsWrittenAsNull) {
  TJSONObject object;
  object.AddPair("s", std::make_unique<TJSONString>());
  EXPECT_EQ(object.ToString(), R"({"s":null})");
  // Four bytes for the word null. The quotes and per-character allowance of an ordinary string do
  // not apply.
  EXPECT_EQ(object.Pairs(0).Value->EstimatedByteSize(), 4u);
}

TEST(JSONText, EstimatesFollowTheTable) {
  struct Case {
    const char* Json;
    std::size_t Estimate;
  };
  const Case cases[] = {
      {"{}", 2},
      {"[]", 2},
      {"true", 4},
      {"false", 5},
      {"null", 4},
      {"1.50", 4},
      {R"("ab")", 6 * 2 + 2},
      {"\"\xC3\xA9\"", 6 * 1 + 2},
      {R"("\ud83d\ude00")", 6 * 2 + 2},  // one character, two UTF-16 code units
      {"[1,2]", 1 + 1 + 2 + 1},
      {R"({"a":1})", (6 + 2) + 1 + 1 + 1 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Json);
    const auto value = Parse(c.Json);
    // A container nobody has opened is its text, written as it stands: the estimate is exact.
    if (value->IsArray() || value->IsObject()) {
      EXPECT_EQ(value->EstimatedByteSize(), std::strlen(c.Json));
    }
    if (const TJSONArray* array = value->AsArray()) array->Count();
    if (const TJSONObject* object = value->AsObject()) object->Count();
    EXPECT_EQ(value->EstimatedByteSize(), c.Estimate);
  }
}

TEST(JSONText, EstimateIsAnUpperBoundForAnyText) {
  // Strings built through the API may hold any bytes, even invalid UTF-8: the writer turns
  // those into U+FFFD and must stay within the estimate.
  std::mt19937 random(7);
  // Short random strings make truncated sequences at the very end frequent, and a length of zero
  // occurs too.
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = int(random() % 12);
    for (int i = 0; i < length; ++i) {
      static const std::uint8_t pool[] = {'a',  '"',  '/',  '\\', 0x01, 0x1F, 0x7F, 0xC3, 0xA9,
                                          0xED, 0xA0, 0xB0, 0x80, 0xF0, 0x9F, 0xFF, 0xE6};
      text += char(pool[random() % sizeof pool]);
    }
    TJSONArray array;
    array.Add(std::make_unique<TJSONString>(text));
    const TBytes written = array.ToBytes();
    // This bound is what makes writing into a buffer of the estimated size possible without a
    // check on each byte; a single string over it would write past the end.
    ASSERT_LE(written.size(), array.EstimatedByteSize());
    // Whatever went in, what comes out is a document that parses.
    ASSERT_TRUE(ParseJSONValue(written)) << testing::PrintToString(text);
  }
}

TEST(JSONText, WhatParsesAndWhatDoesNot) {
  struct Case {
    // A std::string and not a plain pointer, because one case contains a zero byte that would
    // otherwise end the text early.
    std::string Text;
    bool Parses;
  };
  // The grammar is strict: a single value with JSON whitespace around it, no trailing commas, no
  // leading zeros or plus signs, and lower-case literals. String bytes must be well-formed UTF-8,
  // which rules out overlong forms, directly encoded surrogates and anything above U+10FFFF. One
  // leading byte order mark is accepted.
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", true},
      {"{}   \n\t\r", true},
      {std::string("{}\0", 3), false},  // a trailing zero byte
      {"", false},
      {"   ", false},
      {"{} {}", false},
      {"1 2", false},
      {R"({"a":1,})", false},
      {"[1,]", false},
      {"[,1]", false},
      {"{'a':1}", false},
      {R"({"a" 1})", false},
      {R"({a:1})", false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"-", false},
      {"+1", false},
      {"1e", false},
      {"tru", false},
      {"nul", false},
      {"True", false},
      {R"("\x")", false},
      {R"("\u12G4")", false},
      {R"("\u12")", false},
      {R"("unterminated)", false},
      {"\"\xC3\x28\"", false},      // a lead byte without its continuation
      {"\"\xED\xA0\x80\"", false},  // a surrogate written directly in UTF-8
      {"\"\xC0\xAF\"", false},      // overlong
      {"\"\xF5\x80\x80\x80\"", false},
      {"\"\xE6\x97\xA5\"", true},
      {"\"\xF0\x9F\x98\x80\"", true},
      {"[\"\xC3\xA9\"]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    TJSONParseError error;
    auto value = ParseJSONValue(c.Text, &error);
    EXPECT_EQ(value != nullptr, c.Parses) << error.Message;
    // The message is required only on failure; the kind of error is left open here.
    if (!c.Parses) {
      EXPECT_FALSE(error.Message.empty());
    }
  }
}

TEST(JSONText, NestingLimitIs512) {
  auto nested = [](int depth, char open, char close) {
    return std::string(std::size_t(depth), open) + std::string(std::size_t(depth), close);
  };
  EXPECT_TRUE(ParseJSONValue(nested(512, '[', ']')));
  EXPECT_FALSE(ParseJSONValue(nested(513, '[', ']')));
  std::string objects;
  for (int i = 0; i < 512; ++i) objects += "{\"a\":";
  objects += "1" + std::string(512, '}');
  EXPECT_TRUE(ParseJSONValue(objects));
  // Arrays and objects share one depth count: 512 objects pass alone, and one array around them
  // makes 513.
  EXPECT_FALSE(ParseJSONValue("[" + objects + "]"));

  TJSONParseError error;
  // Far deeper than the limit, to show that parsing stops there and does not go on recursing.
  // Offsets start at 0, so 512 is the position of the 513th bracket, the first one refused.
  EXPECT_FALSE(ParseJSONValue(nested(100000, '[', ']'), &error));
  EXPECT_EQ(error.Offset, 512u);
  EXPECT_EQ(error.Message, "arrays and objects nested deeper than 512");
}

TEST(JSONText, ErrorsSayWhere) {
  TJSONParseError error;
  EXPECT_FALSE(ParseJSONValue(R"({"a":[1,2,x]})", &error));
  // Counting from 0, the opening {"a":[ fills offsets 0 to 5 and 1,2, fills 6 to 9, which puts the
  // x at 10.
  EXPECT_EQ(error.Offset, 10u);
  EXPECT_EQ(error.Message, "unexpected character");
}

TEST(JSONModel, TypedLookupsConvertAsTheTableSays) {
  // The literal is split so that numbers of several hundred digits can be inserted. They underflow
  // or overflow through their digits alone, without an exponent.
  auto document = Parse(R"({
    "s":"12", "sf":"1.5", "sx":"12a", "n":42, "nf":1.5, "ne":1e2, "neg":-7, "t":true, "f":false,
    "z":null, "o":{"k":1}, "a":[1], "big":2147483648, "min":-2147483648, "sp":"+3", "pm":"+-1",
    "pp":"++1", "under":1e-400, "underNeg":-1e-400, "underDigits":0.)" +
                        std::string(350, '0') + R"(1, "subnormal":4.9e-324, "over":1e400,
    "overDigits":1)" + std::string(400, '0') +
                        "}");
  // Each flag says whether that conversion succeeds; the value beside it is compared only when it
  // does.
  struct Case {
    const char* Path;
    bool Text;
    std::string TextValue;
    bool Int;
    std::int32_t IntValue;
    bool Double;
    double DoubleValue;
  };
  // Every scalar converts to text, with null giving an empty one. An integer needs plain digits
  // within 32 bits: 1e2 is refused although it equals 100, and 2147483648 is one too large.
  // Booleans count as 1 and 0, and a single leading plus is accepted in a string. Doubles that are
  // too small become zero, while those too large fail.
  const Case cases[] = {
      {"s", true, "12", true, 12, true, 12},
      {"sf", true, "1.5", false, 0, true, 1.5},
      {"sx", true, "12a", false, 0, false, 0},
      {"n", true, "42", true, 42, true, 42},
      {"nf", true, "1.5", false, 0, true, 1.5},
      {"ne", true, "1e2", false, 0, true, 100},
      {"neg", true, "-7", true, -7, true, -7},
      {"t", true, "true", true, 1, true, 1},
      {"f", true, "false", true, 0, true, 0},
      {"z", true, "", false, 0, false, 0},
      {"o", false, "", false, 0, false, 0},
      {"a", false, "", false, 0, false, 0},
      {"big", true, "2147483648", false, 0, true, 2147483648.0},
      {"min", true, "-2147483648", true, INT32_MIN, true, -2147483648.0},
      {"sp", true, "+3", true, 3, true, 3},
      {"missing", false, "", false, 0, false, 0},
      {"pm", true, "+-1", false, 0, false, 0},
      {"pp", true, "++1", false, 0, false, 0},
      {"under", true, "1e-400", false, 0, true, 0},
      {"underNeg", true, "-1e-400", false, 0, true, -0.0},
      {"underDigits", true, "0." + std::string(350, '0') + "1", false, 0, true, 0},
      {"subnormal", true, "4.9e-324", false, 0, true, 4.9e-324},
      {"over", true, "1e400", false, 0, false, 0},
      {"overDigits", true, "1" + std::string(400, '0'), false, 0, false, 0},
      {"o.k", true, "1", true, 1, true, 1},
      {"o.k.x", false, "", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    // Set anew for every path, so a result left over from the previous case cannot pass for a
    // fresh one.
    std::string text = "unchanged";
    std::int32_t integer = -99;
    double real = -99;
    EXPECT_EQ(document->TryGetValue(c.Path, text), c.Text);
    EXPECT_EQ(document->TryGetValue(c.Path, integer), c.Int);
    EXPECT_EQ(document->TryGetValue(c.Path, real), c.Double);
    if (c.Text) {
      EXPECT_EQ(text, c.TextValue);
    }
    if (c.Int) {
      EXPECT_EQ(integer, c.IntValue);
    }
    if (c.Double) {
      EXPECT_EQ(real, c.DoubleValue);
    }
  }

  TJSONArray* array = nullptr;
  TJSONString* string = nullptr;
  TJSONNumber* number = nullptr;
  EXPECT_TRUE(document->TryGetValue("a", array));
  EXPECT_FALSE(document->TryGetValue("o", array));
  // Asking for a pointer tests the kind of the node and converts nothing: "s" holds "12" but is
  // not a number node, and a boolean is not a string node although it has a text form.
  EXPECT_TRUE(document->TryGetValue("n", string));  // a number is a string value too
  EXPECT_TRUE(document->TryGetValue("s", string));
  EXPECT_FALSE(document->TryGetValue("t", string));
  EXPECT_TRUE(document->TryGetValue("n", number));
  EXPECT_FALSE(document->TryGetValue("s", number));
}

TEST(JSONModel, GetValueThrowsWithTheReason) {
  auto document = Parse(R"({"n":1.5,"o":{}})");
  EXPECT_EQ(document->GetValue<double>("n"), 1.5);
  try {
    document->GetValue<std::int32_t>("missing");
    FAIL();
  } catch (const EJSONException& e) {
    // An absent path and a value of the wrong kind have separate messages, and both quote the
    // path.
    EXPECT_STREQ(e.what(), "JSON value not found: \"missing\"");
  }
  try {
    document->GetValue<std::int32_t>("n");
    FAIL();
  } catch (const EJSONException& e) {
    EXPECT_STREQ(e.what(), "JSON value \"n\" does not convert to the kind wanted");
  }
  EXPECT_THROW(document->GetValue<TJSONNumber*>("o"), EJSONException);
}

TEST(JSONModel, FindValueWalksObjectsOnly) {
  auto document = Parse(R"({"a":{"b":{"c":3}},"a":{"x":1},"arr":[{"c":1}]})");
  // An empty path names the value it is asked on.
  EXPECT_EQ(document->FindValue(""), document.get());
  ASSERT_TRUE(document->FindValue("a.b.c"));
  // A number answers AsString as well, and its value is the text from the document.
  EXPECT_EQ(document->FindValue("a.b.c")->AsString()->Value(), "3");
  EXPECT_FALSE(document->FindValue("a.x"));  // only the first "a" is looked at
  EXPECT_FALSE(document->FindValue("arr.c"));
  // The dot at the end leaves an empty last name, which matches no member here; the doubled dot
  // below fails in the same way at the middle level.
  EXPECT_FALSE(document->FindValue("a."));
  EXPECT_FALSE(document->FindValue("a..b"));
}

// Large objects look their members up through an index: whatever the size, and however the
// object was built (parsed, or grown member by member), a look-up finds the first member of
// its name, as a scan from the front does.
TEST(JSONModel, LookUpsInObjectsOfAnySizeFindTheFirstMember) {
  // The sizes just below and exactly at kIndexedMembers run the same checks on both sides of the
  // point where the index takes over from scanning.
  for (std::size_t count : {std::size_t(1), TJSONObject::kIndexedMembers - 1,
                            TJSONObject::kIndexedMembers, std::size_t(100), std::size_t(5000)}) {
    SCOPED_TRACE(count);
    // Member i is named "m<i / 2>": every name but perhaps the last stands twice.
    std::string text = "{";
    TJSONObject grown;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = "m" + std::to_string(i / 2);
      text += (i ? ",\"" : "\"") + name + "\":" + std::to_string(i);
      grown.AddPair(name, std::make_unique<TJSONNumber>(std::to_string(i)));
    }
    const auto parsed = Parse(text + "}");
    for (TJSONObject* object : {parsed->AsObject(), &grown}) {
      // Even positions are the first of each pair: members 6 and 7 are both named m3, and the
      // look-up has to return 6. An index that let later entries overwrite earlier ones would
      // return 7.
      for (std::size_t i = 0; i < count; i += 2)
        ASSERT_EQ(object->GetValue<std::int32_t>("m" + std::to_string(i / 2)), std::int32_t(i));
      // Names stop at half the count, so this one cannot exist; an empty name is absent as well.
      EXPECT_EQ(object->Get("m" + std::to_string(count)), nullptr);
      EXPECT_EQ(object->Get(""), nullptr);
      // Replacing finds the first of a name too, and the index follows later additions.
      object->ReplaceValue("m0", std::make_unique<TJSONString>(std::string("first")));
      object->AddPair("late", std::make_unique<TJSONNull>());
      // Added after the replacement, so the index has to take in the new member without
      // redirecting "m0" to it. The member is still stored, as the check on the last pair shows.
      object->AddPair("m0", std::make_unique<TJSONNull>());
      EXPECT_EQ(object->GetValue<std::string>("m0"), "first");
      ASSERT_NE(object->Get("late"), nullptr);
      EXPECT_EQ(object->Get("late")->Kind(), TJSONKind::Null);
      EXPECT_EQ(object->Pairs(object->Count() - 1).Name, "m0");
    }
    // Both objects went through the same edits, so equal text shows that parsing and growing
    // member by member lead to the same contents and order.
    EXPECT_EQ(parsed->ToString(), grown.ToString());
  }
}

TEST(JSONModel, NumbersRefuseTextThatIsNotANumber) {
  EXPECT_THROW(TJSONNumber("1.0.0"), EJSONException);
  TJSONNumber number(std::string("1"));
  EXPECT_THROW(number.SetText("abc"), EJSONException);
  // The refused text must be checked before it is stored: the number keeps its old value and
  // remains writable as JSON.
  EXPECT_EQ(number.Value(), "1");
  number.SetText("-2.5e3");
  EXPECT_EQ(number.ToString(), "-2.5e3");
}

// Every refusal of the model: an EJSONException of kind JsonError that names the path or the
// member at fault where there is one, and leaves the document as it was.
TEST(JSONModel, RefusalsSayWhatAndWhere) {
  struct Case {
    const char* Name;
    std::function<void(TJSONObject&)> Change;
    const char* Message;
    const char* Field;
    const char* Value;
  };
  const Case cases[] = {
      {"a value not found", [](TJSONObject& d) { d.GetValue<std::int32_t>("o.missing"); },
       "JSON value not found: \"o.missing\"", "o.missing", ""},
      {"a value of another kind", [](TJSONObject& d) { d.GetValue<TJSONNumber*>("o"); },
       "JSON value \"o\" does not convert to the kind wanted", "o", ""},
      {"a number's text", [](TJSONObject&) { TJSONNumber("1.0.0"); },
       "\"1.0.0\" is not a JSON number", "", "1.0.0"},
      {"a number's new text", [](TJSONObject& d) { d.GetValue<TJSONNumber*>("n")->SetText("abc"); },
       "\"abc\" is not a JSON number", "", "abc"},
      {"not a number", [](TJSONObject&) { TJSONNumber(std::nan("")); },
       "\"NAN\" is not a JSON number", "", "NAN"},
      {"a member without a value", [](TJSONObject& d) { d.AddPair("x", nullptr); },
       "cannot put a missing value into the member \"x\"", "x", ""},
      {"a member inserted without a value", [](TJSONObject& d) { d.InsertPair(0, "y", nullptr); },
       "cannot put a missing value into the member \"y\"", "y", ""},
      {"a replacement without a value", [](TJSONObject& d) { d.ReplaceValue("n", nullptr); },
       "cannot put a missing value into the member \"n\"", "n", ""},
      {"a replacement of no member",
       [](TJSONObject& d) { d.ReplaceValue("none", std::make_unique<TJSONNull>()); },
       "no member \"none\" to replace", "none", ""},
      {"an element without a value",
       [](TJSONObject& d) { d.GetValue<TJSONArray*>("a")->Add(nullptr); },
       "cannot put a missing value into an array", "", ""},
  };
  const char* text = R"({"n":1,"o":{"p":2},"a":[]})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto document = Parse(text);
    try {
      c.Change(*document->AsObject());
      ADD_FAILURE() << "changed";
    } catch (const Exception& e) {
      EXPECT_EQ(typeid(e), typeid(EJSONException));
      EXPECT_EQ(e.Kind(), TErrorKind::JsonError) << ErrorKindName(e.Kind());
      EXPECT_STREQ(e.what(), c.Message);
      EXPECT_EQ(e.Facts().Field, c.Field);
      EXPECT_EQ(e.Facts().Value, c.Value);
    }
    EXPECT_EQ(document->ToString(), text);
  }
}


// Strings and numbers read from a text stay slices of it until they change. Each case is a
// string as it stands in a document: what Value() decodes it to, and what is written for it,
// whether or not Value() was asked for first.
TEST(JSONSlices, StringsDecodeAndWriteTheSameWhetherOrNotTheirValueWasRead) {
  struct Case {
    const char* Json;
    std::string Value;
    const char* Written;
  };
  const Case cases[] = {
      {R"("plain")", "plain", R"("plain")"},
      {R"("")", "", R"("")"},
      {R"("front\/back")", "front/back", R"("front\/back")"},
      {R"("a\"b\\c\b\f\n\r\t")", "a\"b\\c\b\f\n\r\t", R"("a\"b\\c\b\f\n\r\t")"},
      {R"("\u0001\u001F")", "\x01\x1F", R"("\u0001\u001F")"},
      {"\"caf\xC3\xA9 \xE6\x97\xA5\"", "caf\xC3\xA9 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE6\x97\xA5\""},
      // Texts the writer writes otherwise: decoded at once, written in the writer's form.
      {R"("a/b")", "a/b", R"("a\/b")"},
      {R"("\u001f")", "\x1F", R"("\u001F")"},
      {R"("\u0041\u00e9")", "A\xC3\xA9", "\"A\xC3\xA9\""},
      {R"("\u000a")", "\n", R"("\n")"},
      {"\"tab\there\"", "tab\there", R"("tab\there")"},
      {R"("\ud83d\ude00 \/")", "\xF0\x9F\x98\x80 /", "\"\xF0\x9F\x98\x80 \\/\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Json);
    for (const bool readFirst : {false, true}) {
      SCOPED_TRACE(readFirst ? "Value() first" : "written first");
      auto document = Parse(std::string("[") + c.Json + "," + c.Json + "]");
      ASSERT_TRUE(document);
      const TJSONString& first = *document->AsArray()->Items(0).AsString();
      if (readFirst) {
        EXPECT_EQ(first.Value(), c.Value);
      }
      EXPECT_EQ(document->ToString(), std::string("[") + c.Written + "," + c.Written + "]");
      EXPECT_EQ(first.Value(), c.Value);
      EXPECT_EQ(first.Text(), c.Value);
      EXPECT_EQ(document->AsArray()->Items(1).AsString()->Text(), c.Value);
      EXPECT_EQ(document->CompactByteSize(), document->ToBytes().size());
      EXPECT_EQ(document->EstimatedByteSize(), 3 + 2 * JSONString(c.Value)->EstimatedByteSize());
    }
  }
}

TEST(JSONSlices, NumbersAreWrittenBackAsTheyWere) {
  const std::string numbers[] = {"0",    "-0",       "1.0",  "1.50",  "1e5",   "1E+02",
                                 "2E-3", "-12.5e-3", "0.000422204757", "5.967537E-05",
                                 "2147483648", "1" + std::string(400, '0'), "4.9e-324"};
  std::string text = "{\"n\":[";
  for (const std::string& number : numbers) text += (&number == numbers ? "" : ",") + number;
  text += "],\"x\":1.10}";
  auto document = Parse(text);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->ToString(), text);
  const TJSONArray& array = *document->FindValue("n")->AsArray();
  for (std::size_t i = 0; i < array.Count(); ++i) {
    SCOPED_TRACE(numbers[i]);
    EXPECT_EQ(array.Items(i).AsString()->Value(), numbers[i]);
  }
  EXPECT_EQ(document->GetValue<double>("x"), 1.1);
  EXPECT_EQ(document->GetValue<std::string>("x"), "1.10");
  EXPECT_EQ(document->ToString(), text);  // reading them changed nothing
}

// Values taken from the input and changed: the new text is written, nothing around it moves,
// and what was not changed still comes back byte for byte.
TEST(JSONSlices, EditingAValueTakenFromTheInput) {
  const std::string text =
      R"({"n":1.50,"s":"front\/back","m":"keep","u":"caf\u00e9","k":[2.0,"x\/y"],"t":"x"})";
  auto document = Parse(text);
  ASSERT_TRUE(document);
  TJSONObject& root = *document->AsObject();
  EXPECT_EQ(root.GetValue<std::string>("s"), "front/back");  // read before the change
  AssignValue(*root.GetValue<TJSONString*>("s"), std::string_view("up/down"));
  SetValue(root, "n", 2.25);
  AssignValue(*root.GetValue<TJSONString*>("u"), std::int32_t(7));
  root.GetValue<TJSONArray*>("k")->Items(1).AsString()->SetText("a\"b");
  EXPECT_THROW(root.GetValue<TJSONNumber*>("k.0"), EJSONException);  // a path passes objects only
  TJSONNumber& inArray = static_cast<TJSONNumber&>(root.GetValue<TJSONArray*>("k")->Items(0));
  EXPECT_THROW(inArray.SetText("two"), EJSONException);
  EXPECT_EQ(inArray.Value(), "2.0");  // a refused change leaves the slice as it was
  const std::string expected =
      R"({"n":2.25,"s":"up\/down","m":"keep","u":"7","k":[2.0,"a\"b"],"t":"x"})";
  EXPECT_EQ(root.ToString(), expected);
  EXPECT_EQ(root.GetValue<std::string>("s"), "up/down");
  EXPECT_EQ(root.GetValue<TJSONString*>("n")->Text(), "2.25");
  EXPECT_EQ(root.CompactByteSize(), expected.size());
  // Changed twice, and once more back to a text that needs escapes.
  SetValue(root, "s", std::string_view("\n"));
  EXPECT_EQ(root.GetValue<std::string>("s"), "\n");
  EXPECT_EQ(root.ToString().substr(0, 18), R"({"n":2.25,"s":"\n")");
}

// A document keeps what it was read from: the caller's buffer may go at once.
TEST(JSONSlices, ADocumentOutlivesItsInputBuffer) {
  const std::string text =
      R"({"a":"front\/back","b":[1.0,"long enough to be on the heap, surely"],"c":-0})";
  struct Case {
    const char* Name;
    std::string Text;
  };
  const Case cases[] = {{"an object", text},
                        {"an array", "[" + text + ",\"x\"]"},
                        {"a string", R"("front\/back")"},
                        {"a number", "1.250"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TJSONValue> document;
    {
      auto buffer = std::make_unique<TBytes>(c.Text.begin(), c.Text.end());
      document = ParseJSONValue(*buffer);
      ASSERT_TRUE(document);
      std::memset(buffer->data(), 'z', buffer->size());  // overwritten, then freed
    }
    EXPECT_EQ(document->ToString(), c.Text);
    if (document->IsObject()) {
      EXPECT_EQ(document->GetValue<std::string>("a"), "front/back");
    }
  }
}

// A document is copied through its text; the copy holds text of its own and stands alone.
TEST(JSONSlices, CopyingADocument) {
  const std::string text = R"({"meta":{"title":"caf\u00e9 \/ bar","version":1.0,"list":["a","b\/c"]}})";
  auto original = Parse(text);
  ASSERT_TRUE(original);
  auto copy = ParseJSONValue(original->FindValue("meta")->ToString());
  ASSERT_TRUE(copy);
  SetValue(*copy, "title", std::string_view("new"));
  SetValue(*copy, "version", std::int32_t(2));
  EXPECT_EQ(copy->ToString(), R"({"title":"new","version":2,"list":["a","b\/c"]})");
  EXPECT_EQ(original->GetValue<std::string>("meta.title"), "caf\xC3\xA9 / bar");
  EXPECT_EQ(original->ToString(), "{\"meta\":{\"title\":\"caf\xC3\xA9 \\/ bar\",\"version\":1.0,"
                                  "\"list\":[\"a\",\"b\\/c\"]}}");
  original.reset();
  EXPECT_EQ(copy->GetValue<std::string>("title"), "new");
  EXPECT_EQ(copy->FindValue("list")->ToString(), R"(["a","b\/c"])");
  // A parsed document moved into another, which outlives the text it was read from.
  TJSONObject host;
  host.AddPair("copy", std::move(copy));
  EXPECT_EQ(host.ToString(), R"({"copy":{"title":"new","version":2,"list":["a","b\/c"]}})");
}

// Readers of one document on several threads see the same text: a slice's text is made once.
TEST(JSONSlices, ValuesReadOnManyThreadsAtOnce) {
  std::string text = "[";
  for (int i = 0; i < 2000; ++i) text += (i ? ",\"v\\/" : "\"v\\/") + std::to_string(i) + "\"";
  auto document = Parse(text + "]");
  ASSERT_TRUE(document);
  const TJSONArray& array = *document->AsArray();
  std::vector<std::vector<const std::string*>> seen(4);
  std::vector<std::thread> threads;
  for (auto& mine : seen)
    threads.emplace_back([&array, &mine] {
      for (std::size_t i = 0; i < array.Count(); ++i) mine.push_back(&array.Items(i).AsString()->Value());
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < array.Count(); ++i) {
    EXPECT_EQ(*seen[0][i], "v/" + std::to_string(i));
    for (const auto& other : seen) EXPECT_EQ(other[i], seen[0][i]);
  }
}

// A container is made from its text when first asked: whichever of several threads comes first
// makes it, and every thread sees the same values at the same addresses, however deep.
TEST(JSONUnopened, ContainersOpenedOnManyThreadsAtOnce) {
  std::string text = "{\"all\":[";
  for (int i = 0; i < 300; ++i)
    text += std::string(i ? "," : "") + "{\"i\":" + std::to_string(i) + ",\"inner\":[[" +
            std::to_string(i) + ",\"s\\/" + std::to_string(i) + "\"]]}";
  text += "]}";
  for (int round = 0; round < 20; ++round) {
    auto document = Parse(text);
    ASSERT_TRUE(document);
    const TJSONValue& root = *document;
    std::vector<std::vector<const TJSONValue*>> seen(4);
    std::vector<std::thread> threads;
    for (auto& mine : seen)
      threads.emplace_back([&root, &mine] {
        const TJSONArray& all = *root.AsObject()->Get("all")->AsArray();
        for (std::size_t i = 0; i < all.Count(); ++i) {
          const TJSONArray& inner = *all.Items(i).AsObject()->Get("inner")->AsArray();
          mine.push_back(&inner.Items(0).AsArray()->Items(1));
        }
      });
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(seen[0].size(), 300u);
    for (std::size_t i = 0; i < seen[0].size(); ++i) {
      ASSERT_EQ(seen[0][i]->AsString()->Value(), "s/" + std::to_string(i));
      for (const auto& other : seen) ASSERT_EQ(other[i], seen[0][i]);
    }
    EXPECT_EQ(document->ToString(), text);
  }
}

// What comes back is the same whether or not a container was opened, edited or not, and
// whatever its text holds: a container in the form the writer gives is copied, any other is
// written afresh (whitespace dropped, strings written as the writer writes them), also where
// the one stands inside the other.
TEST(JSONUnopened, WrittenTheSameWhetherOrNotOpened) {
  struct Case {
    const char* Name;
    const char* Text;
    const char* Written;
  };
  const Case cases[] = {
      {"as written", R"({"a":[1,{"b":"c\/d"}],"e":{}})", R"({"a":[1,{"b":"c\/d"}],"e":{}})"},
      {"whitespace", "{ \"a\" : [ 1 , 2 ] ,\n\t\"b\":{}}", R"({"a":[1,2],"b":{}})"},
      {"a raw solidus", R"({"a":["x/y"],"b":[1]})", R"({"a":["x\/y"],"b":[1]})"},
      {"an escape written otherwise", R"({"a":{"\u0041":"caf\u00e9"},"b":[1]})",
       "{\"a\":{\"A\":\"caf\xC3\xA9\"},\"b\":[1]}"},
      {"as written inside whitespace", "[ {\"a\":[1,2]} , [3] ]", R"([{"a":[1,2]},[3]])"},
      {"whitespace inside as written", R"([{"a":[1, 2]},[3]])", R"([{"a":[1,2]},[3]])"},
      {"empty ones", "[[],{},[ ],{ }]", "[[],{},[],{}]"},
  };
  // Opens every container below `value`, or none.
  std::function<void(const TJSONValue&)> openAll = [&](const TJSONValue& value) {
    if (const TJSONArray* array = value.AsArray())
      for (std::size_t i = 0; i < array->Count(); ++i) openAll(array->Items(i));
    if (const TJSONObject* object = value.AsObject())
      for (std::size_t i = 0; i < object->Count(); ++i) openAll(*object->Pairs(i).Value);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool opened : {false, true}) {
      SCOPED_TRACE(opened ? "opened" : "unopened");
      auto document = Parse(c.Text);
      ASSERT_TRUE(document);
      if (opened) openAll(*document);
      EXPECT_EQ(document->CompactByteSize(), std::strlen(c.Written));
      EXPECT_LE(std::strlen(c.Written), document->EstimatedByteSize());
      TBytes sized(document->EstimatedByteSize());
      sized.resize(document->ToBytes(sized.data(), 0));
      EXPECT_EQ(std::string(sized.begin(), sized.end()), c.Written);
      EXPECT_EQ(document->ToString(), c.Written);
      EXPECT_EQ(ToIndentedText(*document), ToIndentedText(*Parse(c.Written)));
    }
  }
  // One member changed: it and the containers it stands in are written afresh, the rest as
  // they stood.
  auto document = Parse(R"({"keep":[1.50,{"x":"a\/b"}],"change":{"deep":[1,2]},"z":[]})");
  ASSERT_TRUE(document);
  document->GetValue<TJSONObject*>("change")->GetValue<TJSONArray*>("deep")->Add(
      std::make_unique<TJSONNumber>(3));
  EXPECT_EQ(document->ToString(), R"({"keep":[1.50,{"x":"a\/b"}],"change":{"deep":[1,2,3]},"z":[]})");
  document->AsObject()->RemovePair("keep");
  EXPECT_EQ(document->ToString(), R"({"change":{"deep":[1,2,3]},"z":[]})");
}

// A parse checks the whole text, however deep a fault stands and whether or not anyone ever
// opens the container it is in; and it charges what the values will cost once they are made.
TEST(JSONUnopened, TheWholeTextIsCheckedAndChargedAtOnce) {
  const std::string deep = "[" + std::string(100, '[') + "1,]" + std::string(99, ']') + "]";
  TJSONParseError error;
  EXPECT_FALSE(ParseJSONValue(deep, &error));
  EXPECT_EQ(error.Message, "unexpected character");
  EXPECT_EQ(error.Offset, 103u);
  EXPECT_FALSE(ParseJSONValue(R"({"a":[1,2,{"b":"\x"}]})", &error));
  EXPECT_EQ(error.Message, "invalid escape");

  const std::string text = R"({"a":[1,2,{"b":"c","d":[true,null]}],"e":"f"})";
  auto unopened = Parse(text);
  auto opened = Parse(text);
  ASSERT_TRUE(unopened && opened);
  opened->GetValue<TJSONArray*>("a")->Items(2).AsObject()->Count();
  const std::size_t cost = ParsedMemoryCost(*unopened);
  EXPECT_EQ(ParsedMemoryCost(*opened), cost);
  EXPECT_TRUE(ParseJSONValue(text, nullptr, cost));
  EXPECT_FALSE(ParseJSONValue(text, &error, cost - 1));
  EXPECT_TRUE(error.OverMemoryLimit);

  // Counted without being opened, a container nested as deep as a text may be.
  const std::string deepest = std::string(kMaxJSONDepth, '[') + std::string(kMaxJSONDepth, ']');
  auto nested = Parse(deepest);
  ASSERT_TRUE(nested);
  const std::size_t nestedCost = ParsedMemoryCost(*nested);
  EXPECT_TRUE(ParseJSONValue(deepest, nullptr, nestedCost));
  EXPECT_FALSE(ParseJSONValue(deepest, nullptr, nestedCost - 1));
}

// What a writer counts for a document is what the parse of its text charges: the limit a
// reader keeps admits the text exactly when the count is within it.
TEST(JSONSlices, ParsedMemoryCostIsWhatTheParseCharges) {
  TJSONObject built;
  built.AddPair("name with \"quotes\" and a long tail", std::make_unique<TJSONString>("a/b\n\x01"));
  built.AddPair("n", std::make_unique<TJSONNumber>(2.5));
  built.AddPair("s", std::make_unique<TJSONString>());
  built.AddPair("lone", std::make_unique<TJSONString>("\xED\xA0\x80 and \xFF"));
  auto inner = std::make_unique<TJSONArray>();
  inner->Add(std::make_unique<TJSONBool>(true));
  inner->Add(std::make_unique<TJSONNull>());
  inner->Add(std::make_unique<TJSONObject>());
  built.AddPair("a", std::move(inner));
  const std::string parsedText = R"({"x":[1,"y\/z",{"\u00e9":"caf\u00e9"}],"w":"plain text"})";
  auto parsed = Parse(parsedText);
  ASSERT_TRUE(parsed);
  for (const TJSONValue* value : {static_cast<const TJSONValue*>(&built), static_cast<const TJSONValue*>(parsed.get())}) {
    const TBytes text = value->ToBytes();
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_EQ(value->CompactByteSize(), text.size());
    const std::size_t cost = ParsedMemoryCost(*value);
    EXPECT_TRUE(ParseJSONValue(text, nullptr, cost));
    TJSONParseError error;
    EXPECT_FALSE(ParseJSONValue(text, &error, cost - 1));
    EXPECT_TRUE(error.OverMemoryLimit);
    EXPECT_EQ(error.Message, "the document would take more memory than allowed");
    // The text read back counts the same.
    EXPECT_EQ(ParsedMemoryCost(*ParseJSONValue(text)), cost);
  }
}

TEST(JSONSlices, CompactByteSizeIsWhatIsWrittenForAnyText) {
  std::mt19937 random(5);
  static const std::uint8_t pool[] = {'a',  '"',  '/',  '\\', 0x01, 0x1F, 0x7F, 0xC3, 0xA9, '\n',
                                      0xED, 0xA0, 0xB0, 0x80, 0xF0, 0x9F, 0xFF, 0xE6, 0x98, 0x97};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = int(random() % 12); i > 0; --i) text += char(pool[random() % sizeof pool]);
    TJSONObject object;
    object.AddPair(text, std::make_unique<TJSONString>(text));
    const TBytes written = object.ToBytes();
    ASSERT_EQ(object.CompactByteSize(), written.size()) << testing::PrintToString(text);
    // Read back, every string is a slice of the text: the same bytes again, the same count.
    auto again = ParseJSONValue(written);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->ToBytes(), written);
    ASSERT_EQ(again->CompactByteSize(), written.size());
  }
}

// The pool behind the document: blocks of every size apart from one another and aligned, in
// the small chunks a thread takes first and the large ones after; freed blocks are taken
// again, also by another thread than the one that took them.
TEST(Pool, BlocksOfEverySizeStayApartAndAligned) {
  struct TBlock {
    std::uint8_t* Data;
    std::size_t Size;
  };
  std::vector<TBlock> blocks;
  std::mt19937 random(3);
  std::size_t taken = 0;
  for (std::size_t i = 0; taken < (std::size_t(40) << 20); ++i) {
    const std::size_t size = 1 + random() % 600;  // some beyond the pool's largest class
    auto* data = static_cast<std::uint8_t*>(pool::Allocate(size));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
    std::memset(data, int(i & 0xFF), size);
    blocks.push_back({data, size});
    taken += size;
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const TBlock& block = blocks[i];
    ASSERT_TRUE(block.Data[0] == std::uint8_t(i) && block.Data[block.Size - 1] == std::uint8_t(i))
        << "block " << i << " was overwritten";
  }
  // Half of them freed on another thread; the sizes freed come back from the pool.
  std::thread([&blocks] {
    for (std::size_t i = 0; i < blocks.size(); i += 2) pool::Free(blocks[i].Data, blocks[i].Size);
  }).join();
  for (std::size_t i = 1; i < blocks.size(); i += 2) {
    ASSERT_EQ(blocks[i].Data[0], std::uint8_t(i));
    pool::Free(blocks[i].Data, blocks[i].Size);
  }
  std::set<std::uint8_t*> again;
  for (int i = 0; i < 1000; ++i) {
    auto* data = static_cast<std::uint8_t*>(pool::Allocate(32));
    EXPECT_TRUE(again.insert(data).second);
    std::memset(data, 0, 32);
  }
  for (std::uint8_t* data : again) pool::Free(data, 32);
}

}  // namespace
}  // namespace slabling
