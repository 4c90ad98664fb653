/*
 * Checks how JSON numbers become text and how values are placed in a document by dotted paths. The
 * number tests fix the 15-digit form, the range in which it takes an exponent and its independence
 * of the locale. The path tests share a pattern: a path is walked through objects, missing levels
 * are created on the way, and the last name is either appended as a new member or, when setting,
 * overwritten in place. Tests of refusals compare the document's text before and after, since a
 * refused change must leave it untouched.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <typeinfo>

#include "json/UJSON.h"
#include "json/UJSONHelper.h"
#include "support/GlbBuilder.h"

namespace slabling {
namespace {

std::unique_ptr<TJSONObject> Object(std::string_view text) {
  auto value = ParseJSONValue(text);
  EXPECT_TRUE(value && value->IsObject()) << text;
  return std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(value.release()));
}

TEST(NumberText, IntegerTexts) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"}, {9729, "9729"}, {-1, "-1"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(IntegerText(value), text);
}

TEST(NumberText, DoubleTextsOfTheTable) {
  // At most 15 significant digits are kept and trailing zeros dropped. Magnitudes below 0.0001,
  // zero apart, or from 1E15 up take an exponent, so 0.00001 becomes 1E-5 while 999999999999999
  // stays plain. Negative zero loses its sign. 123456789012345678 has 18 digits; the sixteenth, a
  // 6, rounds the fifteenth up from 5 to 6, giving 1.23456789012346E17.
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {0.5, "0.5"},
      {-0.25, "-0.25"},
      {1.609375, "1.609375"},
      {100, "100"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {0.000015, "1.5E-5"},
      {999999999999999, "999999999999999"},
      {1000000000000000, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {0.1, "0.1"},
      {0.28, "0.28"},
      {-1.72, "-1.72"},
      {0.00265625, "0.00265625"},
      {0.00265625000000003, "0.00265625000000003"},
      {std::nextafter(0.00265625, 0.0), "0.00265625"},
      {9.9999999999999999e22, "1E23"},
      {0.99999999999999999, "1"},
      {9.999999999999998, "10"},  // the sixteenth digit rounds up and carries into a new digit
      {1e-300, "1E-300"},
      {-2.5e-7, "-2.5E-7"},
      {1234567890123445.0, "1.23456789012345E15"},  // an exact tie rounds away from zero
      {5e-324, "4.94065645841247E-324"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {123.456, "123.456"},
      {0.001, "0.001"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DoubleText(value), text);
  }
}

// A German locale, whose decimal separator is a comma. A fresh machine has none installed:
// it is built from the system's locale sources into a folder of the test's own.
bool SetGermanLocale(const std::filesystem::path& folder) {
  // An installed locale is taken as it is, and then nothing is built and LOCPATH is not touched.
  // On success the locale is already in force when the function returns.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return true;
  const std::string command =
      "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  ::setenv("LOCPATH", folder.c_str(), 1);
  // The C library looks in the folder named by LOCPATH, so the variable must be set before this
  // second try.
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(NumberText, DoubleTextIgnoresTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // setlocale returns a pointer whose text a later call may overwrite, so the name is copied
  // before the locale changes.
  const std::string saved = previous ? previous : "C";
  test::TempDir folder;
  ASSERT_TRUE(SetGermanLocale(folder.Path))
      << "no de_DE.UTF-8 locale, and localedef could not build one (Debian package locales)";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");  // the locale is really in force
  EXPECT_EQ(DoubleText(1.5), "1.5");
  EXPECT_EQ(DoubleText(1.5e20), "1.5E20");
  EXPECT_EQ(DoubleText(-0.0001), "-0.0001");
  auto document = ParseJSONValue(R"({"x":2.25})");
  EXPECT_EQ(document->GetValue<double>("x"), 2.25);
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_ALL, saved.c_str());
  ::unsetenv("LOCPATH");
}

// Whatever the double, its text is a valid JSON number that reads back to a double within
// the 15-digit rounding, and a double with at most 15 significant digits reads back exactly.
TEST(NumberText, DoubleTextReadsBackWithin15Digits) {
  std::mt19937_64 random(20261215);
  for (int i = 0; i < 200000; ++i) {
    double value;
    // One value in three comes from raw bits and reaches the whole range of exponents, with NaN
    // and infinity skipped as they have no number text. The others are a mantissa between -10 and
    // 10 times a power of ten from -20 to 19.
    if (i % 3 == 0) {
      const std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
      if (!std::isfinite(value)) continue;
    } else {
      std::uniform_real_distribution<double> mantissa(-10, 10);
      value = mantissa(random) * std::pow(10.0, int(random() % 40) - 20);
    }
    const std::string text = DoubleText(value);
    ASSERT_TRUE(IsJSONNumberText(text)) << text;
    const std::string parseable = text;
    double back = 0;
    const auto result =
        std::from_chars(parseable.data(), parseable.data() + parseable.size(), back);
    // from_chars ignores the locale, and the check of ptr makes sure that the whole text was read,
    // not just a prefix that looks like a number.
    ASSERT_EQ(result.ec, std::errc()) << text;
    ASSERT_EQ(result.ptr, parseable.data() + parseable.size()) << text;
    // Rounding to 15 digits moves a value by at most half a unit of the fifteenth. Relative to the
    // value that is largest near 1.00000000000000, where it is 0.5E-14 = 5E-15; the bit above it
    // allows for the rounding of the read.
    const double tolerance = std::fabs(value) * 5.1e-15;
    ASSERT_LE(std::fabs(back - value), tolerance) << text << " for " << value;

    // Round-tripping a 15-digit text is exact.
    ASSERT_EQ(DoubleText(back), text);
  }
}

TEST(PathHelpers, AddValueCreatesOneMemberPerLevel) {
  TJSONObject root;
  AddValue(root, "a.b.c", 5);
  EXPECT_EQ(root.ToString(), R"({"a":{"b":{"c":5}}})");
  AddValue(root, "d", std::string_view("x"));
  EXPECT_EQ(root.ToString(), R"({"a":{"b":{"c":5}},"d":"x"})");
}

TEST(PathHelpers, AddValueAppendsDuplicatesAndLookUpsKeepTheFirst) {
  auto root = Object(R"({"m":{"k":"first"}})");
  // Adding does not look for a member of the same name; it appends. Setting and reading both take
  // the first one, so the appended "second" stays out of reach of the path.
  AddValue(*root, "m.k", std::string_view("second"));
  EXPECT_EQ(root->ToString(), R"({"m":{"k":"first","k":"second"}})");
  SetValue(*root, "m.k", std::string_view("third"));
  EXPECT_EQ(root->ToString(), R"({"m":{"k":"third","k":"second"}})");
  EXPECT_EQ(root->GetValue<std::string>("m.k"), "third");
}

TEST(PathHelpers, ForceParentAppendsAfterExistingMembers) {
  auto root = Object(R"({"x":1,"ext":{"a":1}})");
  // Everything but the last name is walked or created, and the object that should hold the last
  // name is returned without that member. A path of one name therefore gives the root itself.
  TJSONObject& parent = ForceParent(*root, "ext.VRM.meta.title");
  parent.AddPair("title", std::make_unique<TJSONString>("t"));
  EXPECT_EQ(root->ToString(), R"({"x":1,"ext":{"a":1,"VRM":{"meta":{"title":"t"}}}})");
  EXPECT_EQ(&ForceParent(*root, "single"), root.get());
}

TEST(PathHelpers, SetValueOverwritesInPlaceKeepingIdentityAndOrder) {
  auto root = Object(
      R"({"extensions":{"VRM":{"firstPerson":{"firstPersonBoneOffset":{"x":0,"y":0,"z":0}}}}})");
  const char* path = "extensions.VRM.firstPerson.firstPersonBoneOffset.y";
  TJSONValue* before = root->FindValue(path);
  TJSONString& after = SetValue(*root, path, 0.28);
  // The same value object is kept and only its text changes, so a pointer taken before stays valid
  // and the member keeps its place between x and z.
  EXPECT_EQ(&after, before);
  EXPECT_TRUE(after.IsNumber());
  EXPECT_EQ(
      root->ToString(),
      R"({"extensions":{"VRM":{"firstPerson":{"firstPersonBoneOffset":{"x":0,"y":0.28,"z":0}}}}})");
}

TEST(PathHelpers, SetValueWritesNumberTexts) {
  TJSONObject root;
  SetValue(root, "d", 1.0);
  SetValue(root, "i", -5);
  EXPECT_EQ(root.ToString(), R"({"d":1,"i":-5})");
}

TEST(PathHelpers, NumbersGivenToAStringStayInQuotes) {
  auto root = Object(R"({"s":"text","n":2})");
  // The value already there decides the form: a string given 42 stays a string and is written in
  // quotes, and a number accepts a text only if it is a JSON number.
  SetValue(*root, "s", 42);
  SetValue(*root, "n", std::string_view("7.5"));
  EXPECT_EQ(root->ToString(), R"({"s":"42","n":7.5})");
  EXPECT_THROW(SetValue(*root, "n", std::string_view("seven")), EJSONException);
  EXPECT_EQ(root->ToString(), R"({"s":"42","n":7.5})");
}

TEST(PathHelpers, SetValueAddsOnlyWhatIsMissing) {
  auto root = Object(R"({"extensions":{"VRM":{"meta":{"title":"a"}}}})");
  SetValue(*root, "extensions.VRM.meta.author", std::string_view("b"));
  EXPECT_EQ(root->ToString(), R"({"extensions":{"VRM":{"meta":{"title":"a","author":"b"}}}})");
  TJSONObject empty;
  SetValue(empty, "extensions.VRM.meta.author", std::string_view("b"));
  EXPECT_EQ(empty.ToString(), R"({"extensions":{"VRM":{"meta":{"author":"b"}}}})");
}

TEST(PathHelpers, PathsThroughValuesThatAreNotObjectsThrow) {
  auto root = Object(R"({"a":[1],"s":"x","o":{}})");
  const std::string before = root->ToString();
  EXPECT_THROW(AddValue(*root, "a.b", 1), EJSONException);
  EXPECT_THROW(AddValue(*root, "s.b.c", 1), EJSONException);
  EXPECT_THROW(SetValue(*root, "o", 1), EJSONException);  // an object is not overwritten
  EXPECT_THROW(AddValue(*root, "", 1), EJSONException);
  EXPECT_EQ(root->ToString(), before);
}

// A NaN or an infinity has no JSON text, and a missing value no place in a document: both are
// refused before anything changes, wherever they would go.
TEST(PathHelpers, NonFiniteNumbersAndMissingValuesAreRefused) {
  auto root = Object(R"({"n":1,"o":{}})");
  const std::string before = root->ToString();
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(bad);
    // The value is refused before the missing levels "new" and "deep" are made; otherwise two
    // empty objects would be left behind.
    EXPECT_THROW(AddValue(*root, "new.deep.x", bad), EJSONException);
    EXPECT_THROW(SetValue(*root, "other.y", bad), EJSONException);
    EXPECT_THROW(SetValue(*root, "n", bad), EJSONException);
    EXPECT_THROW(TJSONNumber{bad}, EJSONException);
  }
  EXPECT_THROW(AddValue(*root, "new.deep.x", std::unique_ptr<TJSONValue>()), EJSONException);
  EXPECT_THROW(root->AddPair("x", nullptr), EJSONException);
  EXPECT_THROW(root->ReplaceValue("n", nullptr), EJSONException);
  EXPECT_THROW(TJSONArray().Add(nullptr), EJSONException);
  EXPECT_EQ(root->ToString(), before);
  // The document is still whole and loads again.
  EXPECT_NE(ParseJSONValue(root->ToString()), nullptr);
}

TEST(PathHelpers, CheckCanAddValueThrowsWhatAddValueWouldAndChangesNothing) {
  const char* text = R"({"a":[1],"s":"x","o":{"p":{}}})";
  // "o.p" passes although it exists, because adding appends a duplicate; "a.b" fails at the array,
  // "s.b.c" at the string.
  const std::pair<const char*, bool> cases[] = {
      {"o.p.q", false}, {"o.new.deeper.q", false}, {"fresh", false},   {"o.p", false},
      {"a.b", true},    {"s.b.c", true},           {"o.p.q.r", false}, {"", true}};
  auto root = Object(text);
  for (const auto& [path, throws] : cases) {
    SCOPED_TRACE(path);
    // The check runs on the shared root and the addition on a scratch copy, fresh for each case,
    // so the final comparison shows that the checks alone changed nothing.
    auto scratch = Object(text);
    if (throws) {
      EXPECT_THROW(CheckCanAddValue(*root, path), EJSONException);
      EXPECT_THROW(AddValue(*scratch, path, 1), EJSONException);
    } else {
      EXPECT_NO_THROW(CheckCanAddValue(*root, path));
      EXPECT_NO_THROW(AddValue(*scratch, path, 1));
    }
  }
  EXPECT_EQ(root->ToString(), text);
}

TEST(PathHelpers, AssignValueChangesOnlyTheText) {
  TJSONString string;  // null flag set
  AssignValue(string, std::string_view("x"));
  EXPECT_TRUE(string.IsNull());
  EXPECT_EQ(string.Value(), "x");
  TJSONNumber number(0);
  AssignValue(number, 1e-5);
  EXPECT_EQ(number.ToString(), "1E-5");
}

// Every refusal of the path helpers: an EJSONException of kind JsonError naming the path, and
// the document as it was.
TEST(PathHelpers, RefusalsNameThePath) {
  struct Case {
    const char* Name;
    std::function<void(TJSONObject&)> Change;
    const char* Message;
    const char* Field;
  };
  const double nan = std::nan("");
  // The messages and the Field name the full path the caller gave, not the level at which the walk
  // stopped: "s.b.c" although the string stands at "s". The checking call gives the same message
  // as the adding one.
  const Case cases[] = {
      {"through an array", [](TJSONObject& d) { AddValue(d, "a.b", 1); },
       "cannot add members to an array on the path \"a.b\"", "a.b"},
      {"through a string", [](TJSONObject& d) { AddValue(d, "s.b.c", 1); },
       "cannot add members to a string on the path \"s.b.c\"", "s.b.c"},
      {"checked through a string", [](TJSONObject& d) { CheckCanAddValue(d, "s.b.c"); },
       "cannot add members to a string on the path \"s.b.c\"", "s.b.c"},
      {"to a number", [](TJSONObject& d) { ForceParent(d, "n.x"); },
       "cannot add members to a number on the path \"n.x\"", "n.x"},
      {"an object overwritten", [](TJSONObject& d) { SetValue(d, "o", 1); },
       "cannot overwrite an object at \"o\" with a text", "o"},
      {"an empty path", [](TJSONObject& d) { AddValue(d, "", 1); },
       "cannot add a value under an empty path", ""},
      {"an empty path checked", [](TJSONObject& d) { CheckCanAddValue(d, ""); },
       "cannot add a value under an empty path", ""},
      {"a missing value",
       [](TJSONObject& d) { AddValue(d, "new.x", std::unique_ptr<TJSONValue>()); },
       "cannot add a missing value at \"new.x\"", "new.x"},
      {"a number given a word", [](TJSONObject& d) { SetValue(d, "n", std::string_view("seven")); },
       "\"seven\" is not a JSON number", "n"},
      {"a number given NaN", [nan](TJSONObject& d) { SetValue(d, "n", nan); },
       "\"NAN\" is not a JSON number", "n"},
      {"NaN set where nothing is", [nan](TJSONObject& d) { SetValue(d, "other.y", nan); },
       "\"NAN\" is not a JSON number", "other.y"},
      {"an infinity added", [](TJSONObject& d) { AddValue(d, "new.deep.x", -HUGE_VAL); },
       "\"-INF\" is not a JSON number", "new.deep.x"},
  };
  const char* text = R"({"a":[1],"s":"x","o":{},"n":2})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto root = Object(text);
    try {
      c.Change(*root);
      ADD_FAILURE() << "changed";
    } catch (const Exception& e) {
      // Catching the base class lets an error of the wrong type reach this check and be reported
      // along with its kind and message.
      EXPECT_EQ(typeid(e), typeid(EJSONException));
      EXPECT_EQ(e.Kind(), TErrorKind::JsonError) << ErrorKindName(e.Kind());
      EXPECT_STREQ(e.what(), c.Message);
      EXPECT_EQ(e.Facts().Field, c.Field);
    }
    EXPECT_EQ(root->ToString(), text);
  }
}

}  // namespace
}  // namespace slabling
