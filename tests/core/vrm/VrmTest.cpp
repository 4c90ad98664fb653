/*
 * Exercises a TVrm as a view over its glTF document: a test loads JSON text, calls readers or
 * writers, and compares the serialized document, so member order and untouched members are checked
 * along with the values. The metadata, bone and first-person tests need nothing but JSON, while
 * the thumbnail tests first add textures, because a thumbnail is a texture whose index is kept in
 * the metadata. Several tests take the document's text before a refused call and compare it
 * afterwards, to show that a refusal leaves nothing half written. The last suite loads sample
 * files, saves them to memory and loads them again to compare document and blocks.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "picture/UPngImage.h"
#include "support/GlbBuilder.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

using test::Bytes;

// The "VRM" extension as the template avatar carries it, cut down to what the accessors use.
constexpr const char* kTemplateLike = R"({"asset":{"version":"2.0"},"extensions":{"VRM":{
  "exporterVersion":"UniVRM-0.53.0","specVersion":"0.0",
  "meta":{"title":"Slabling","version":"","author":"Tarnwick","contactInformation":"",
    "reference":"","allowedUserName":"OnlyAuthor","violentUssageName":"Disallow",
    "sexualUssageName":"Disallow","commercialUssageName":"Disallow","otherPermissionUrl":"",
    "licenseName":"Redistribution_Prohibited"},
  "humanoid":{"humanBones":[
    {"bone":"hips","node":0,"useDefaultValues":true,"min":{"x":0,"y":0,"z":0},"axisLength":0},
    {"bone":"spine","node":2,"useDefaultValues":true},
    {"bone":"head","node":6,"useDefaultValues":true}],"armStretch":0.05},
  "firstPerson":{"firstPersonBone":6,"firstPersonBoneOffset":{"x":0,"y":0,"z":0},
    "lookAtTypeName":"Bone"}}}})";

// The text must be a JSON object, since the cast down is static. Ownership moves from the parsed
// value into the returned pointer, and a text that fails the check is printed with the failure.
std::unique_ptr<TJSONObject> Document(std::string_view text) {
  auto value = ParseJSONValue(text);
  EXPECT_TRUE(value && value->IsObject()) << text;
  return std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(value.release()));
}

// Hands over a document without any binary data. Some tests call it again on the same TVrm to go
// on with another document.
void Load(TVrm& vrm, std::string_view json) {
  vrm.SetJson(Document(json));
}

// The humanoid bones' index error: the general exception class, its fixed text with the index,
// the kind IndexOutOfRange naming the table.
template <typename F>
void ExpectIndexError(F&& access, std::int32_t index) {
  // Handlers are tried in order, so the one for EJSONException stands first: behind a handler for
  // a base class it would never be reached, and the wrong kind of error would not be told apart.
  try {
    access();
    ADD_FAILURE() << "no exception";
  } catch (const EJSONException&) {
    ADD_FAILURE() << "the JSON model's error instead of the index error";
  } catch (const Exception& e) {
    // For index -1 the text ends in "(-1)" and the Value fact is "-1": the index is reported as it
    // was passed.
    EXPECT_EQ(std::string(e.what()), "範囲外のインデックスです (" + std::to_string(index) + ")");
    EXPECT_EQ(e.Kind(), TErrorKind::IndexOutOfRange);
    EXPECT_EQ(e.Facts().Field, "extensions.VRM.humanoid.humanBones");
    EXPECT_EQ(e.Facts().Value, std::to_string(index));
  }
}

// The found value is dereferenced at once, so the document must already have a "meta" member.
// Comparing its text checks the order of the members too.
std::string Meta(const TVrm& vrm) {
  return vrm.Json().FindValue("extensions.VRM.meta")->ToString();
}

// One flat colour is enough here, as the tests look at size, format and encoded bytes.
TPngImage Picture(std::uint32_t width, std::uint32_t height) {
  TPngImage picture(TPngColorType::RGBA, 8, width, height);
  picture.FillColor(10, 200, 30);
  return picture;
}

// The twelve meta readers' texts, in declaration order, and that the enumerations read their
// first enumerator.
void ExpectMeta(const TVrm& vrm, const std::array<const char*, 8>& texts) {
  // The texts follow the order of these calls, not that of the JSON: author is texts[2] and
  // version texts[3], although the template has "version" first.
  EXPECT_EQ(vrm.ExporterVersion(), texts[0]);
  EXPECT_EQ(vrm.Title(), texts[1]);
  EXPECT_EQ(vrm.Author(), texts[2]);
  EXPECT_EQ(vrm.Version(), texts[3]);
  EXPECT_EQ(vrm.ContactInformation(), texts[4]);
  EXPECT_EQ(vrm.Reference(), texts[5]);
  EXPECT_EQ(vrm.OtherPermissionUrl(), texts[6]);
  EXPECT_EQ(vrm.OtherLicenseUrl(), texts[7]);
  // These expectations are fixed, so the helper fits documents that spell out these values, as the
  // template does, and documents that lack them, where they are the defaults.
  EXPECT_EQ(vrm.AllowedUser(), TVRMAllowedUser::OnlyAuthor);
  EXPECT_EQ(vrm.ViolentUsage(), TVRMUsageLicense::Disallow);
  EXPECT_EQ(vrm.SexualUsage(), TVRMUsageLicense::Disallow);
  EXPECT_EQ(vrm.CommercialUsage(), TVRMUsageLicense::Disallow);
  EXPECT_EQ(vrm.License(), TVRMLicenseType::Redistribution_Prohibited);
}

TEST(VrmMeta, ReadsTheTemplatesMetaData) {
  TVrm vrm;
  Load(vrm, kTemplateLike);
  // The last text is empty because the template has no "otherLicenseUrl" at all; a missing member
  // and an empty one read alike.
  ExpectMeta(vrm, {"UniVRM-0.53.0", "Slabling", "Tarnwick", "", "", "", "", ""});
}

TEST(VrmMeta, WritersOverwriteInPlaceOrAppend) {
  TVrm vrm;
  Load(vrm, kTemplateLike);
  // Written first yet expected last in the text below: it is the one member the template lacks, so
  // it is appended, while the others keep their places whatever the order of the calls.
  vrm.SetOtherLicenseUrl("https://example.org/licence");
  vrm.SetTitle("My avatar");
  vrm.SetLicense(TVRMLicenseType::CC_BY_NC_SA);
  vrm.SetAllowedUser(TVRMAllowedUser::Everyone);
  vrm.SetCommercialUsage(TVRMUsageLicense::Allow);
  vrm.SetAuthor("作者");
  // The first piece is an ordinary literal because a raw one would not take the \x escapes, which
  // spell the UTF-8 bytes of the author set above. The expected address has "\/" for each solidus,
  // as the JSON writer puts it.
  EXPECT_EQ(Meta(vrm),
            "{\"title\":\"My avatar\",\"version\":\"\",\"author\":\"\xE4\xBD\x9C\xE8\x80\x85\","
            R"("contactInformation":"","reference":"","allowedUserName":"Everyone",)"
            R"("violentUssageName":"Disallow","sexualUssageName":"Disallow",)"
            R"("commercialUssageName":"Allow","otherPermissionUrl":"",)"
            R"("licenseName":"CC_BY_NC_SA","otherLicenseUrl":"https:\/\/example.org\/licence"})");
  EXPECT_EQ(vrm.License(), TVRMLicenseType::CC_BY_NC_SA);
  EXPECT_EQ(vrm.AllowedUser(), TVRMAllowedUser::Everyone);
  EXPECT_EQ(vrm.Author(), "作者");
}

TEST(VrmMeta, EnumerationsReadAsciiCaseInsensitively) {
  struct Case {
    // Holds JSON source, quotes included, so that a row can also supply a number, an object or
    // null.
    const char* Member;  // the JSON value of "allowedUserName"
    TVRMAllowedUser Expected;
  };
  // Case is folded for ASCII letters, but nothing is trimmed, and whatever matches no name falls
  // back to OnlyAuthor. The number 2 lies within the 0 to 2 that the writer accepts, so its row
  // would fail if the reader took it as an ordinal.
  const Case cases[] = {
      {R"("everyone")", TVRMAllowedUser::Everyone},
      {R"("EXPLICITLYLICENSEDPERSON")", TVRMAllowedUser::ExplicitlyLicensedPerson},
      {R"("Everyone ")", TVRMAllowedUser::OnlyAuthor},  // a trailing blank
      {R"("")", TVRMAllowedUser::OnlyAuthor},
      {"2", TVRMAllowedUser::OnlyAuthor},  // a number's text, not an ordinal
      {"{}", TVRMAllowedUser::OnlyAuthor},
      {"null", TVRMAllowedUser::OnlyAuthor},
      {"\"\xEF\xBC\xA5veryone\"", TVRMAllowedUser::OnlyAuthor},  // a full-width E is not folded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Member);
    TVrm vrm;
    Load(vrm,
         std::string(R"({"extensions":{"VRM":{"meta":{"allowedUserName":)") + c.Member + "}}}}");
    EXPECT_EQ(vrm.AllowedUser(), c.Expected);
  }
  TVrm vrm;
  Load(vrm,
       R"({"extensions":{"VRM":{"meta":{"licenseName":"cc_by_nc","violentUsageName":"Allow"}}}})");
  // The whole name has to match: "cc_by_nc" gives CC_BY_NC, not the longer CC_BY_NC_SA.
  EXPECT_EQ(vrm.License(), TVRMLicenseType::CC_BY_NC);
  EXPECT_EQ(vrm.ViolentUsage(), TVRMUsageLicense::Disallow);  // only the "Ussage" key counts
}

TEST(VrmMeta, EnumerationWritersRefuseValuesOutsideTheirEnumeration) {
  TVrm vrm;
  Load(vrm, kTemplateLike);
  // Compared after the refused writes, to show that the range is checked before the document is
  // touched.
  const std::string before = vrm.Json().ToString();
  struct Case {
    void (*Write)(TVrm&);
    const char* Message;
    const char* Type;
    const char* Value;
  };
  // Each number is one past the end of its enumeration, 9 where 0 to 8 are valid, for instance.
  // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
  const Case cases[] = {
      {[](TVrm& v) { v.SetLicense(TVRMLicenseType(9)); }, "TVRMLicenseType has no value 9 (0 to 8)",
       "TVRMLicenseType", "9"},
      {[](TVrm& v) { v.SetCommercialUsage(TVRMUsageLicense(2)); },
       "TVRMUsageLicense has no value 2 (0 to 1)", "TVRMUsageLicense", "2"},
      {[](TVrm& v) { v.SetAllowedUser(TVRMAllowedUser(3)); },
       "TVRMAllowedUser has no value 3 (0 to 2)", "TVRMAllowedUser", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      c.Write(vrm);
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.Message);
      EXPECT_EQ(e.Kind(), TErrorKind::IndexOutOfRange);
      EXPECT_EQ(e.Facts().Field, c.Type);
      EXPECT_EQ(e.Facts().Value, c.Value);
    }
  }
  // The lower bound is checked as well: a test against the upper end alone would let -1 through.
  EXPECT_THROW(vrm.SetAllowedUser(TVRMAllowedUser(-1)), Exception);
  EXPECT_EQ(vrm.Json().ToString(), before);
  vrm.SetLicense(TVRMLicenseType::Other);  // the last one is still in
  EXPECT_EQ(vrm.License(), TVRMLicenseType::Other);
}

TEST(VrmMeta, WithoutExtensionsReadersAreEmptyAndWritersCreateThePath) {
  TVrm vrm;
  Load(vrm, R"({"asset":{"version":"2.0"}})");
  EXPECT_EQ(vrm.Title(), "");
  EXPECT_EQ(vrm.ExporterVersion(), "");
  EXPECT_EQ(vrm.License(), TVRMLicenseType::Redistribution_Prohibited);
  EXPECT_EQ(vrm.SexualUsage(), TVRMUsageLicense::Disallow);
  // One write has to create "extensions", "VRM" and "meta" on the way. The exact text below would
  // also show any member that the readers above had added.
  vrm.SetAllowedUser(TVRMAllowedUser::Everyone);
  EXPECT_EQ(
      vrm.Json().ToString(),
      R"({"asset":{"version":"2.0"},"extensions":{"VRM":{"meta":{"allowedUserName":"Everyone"}}}})");
}

TEST(VrmMeta, AMemberThatIsNotAStringIsReplacedByOneInItsPlace) {
  TVrm vrm;
  // The members to be written hold a number, an object, null, an array and a boolean. "z" is never
  // written and shows that its neighbours' replacement leaves it alone.
  Load(vrm, R"({"extensions":{"VRM":{"meta":{"title":5,"licenseName":{"x":1},"author":null,)"
            R"("otherPermissionUrl":[1],"version":true,"z":0}}}})");
  EXPECT_EQ(vrm.Title(), "5");  // a number reads as its text
  vrm.SetTitle("t");
  vrm.SetLicense(TVRMLicenseType::Other);
  vrm.SetAuthor("a");
  vrm.SetOtherPermissionUrl("u");
  vrm.SetVersion("1");
  const std::string written = Meta(vrm);
  EXPECT_EQ(written, R"({"title":"t","licenseName":"Other","author":"a","otherPermissionUrl":"u",)"
                     R"("version":"1","z":0})");
  // Parses the whole document again, so that a replacement which broke the JSON syntax would be
  // noticed.
  EXPECT_NE(ParseJSONValue(vrm.Json().ToString()), nullptr);
}

TEST(VrmHumanoid, ReadsAndWritesTheBoneTable) {
  TVrm vrm;
  Load(vrm, kTemplateLike);
  EXPECT_EQ(vrm.HumanBoneCount(), 3);
  EXPECT_EQ(vrm.GetHumanBone(0), (TVRMHumanBone{"hips", 0}));
  EXPECT_EQ(vrm.GetHumanBone(2), (TVRMHumanBone{"head", 6}));
  // The two nearest indices outside the table, whose three entries are 0 to 2. Reader and writer
  // must refuse them with the same error.
  for (std::int32_t index : {-1, 3}) {
    SCOPED_TRACE(index);
    ExpectIndexError([&] { vrm.GetHumanBone(index); }, index);
    ExpectIndexError([&] { vrm.SetHumanBone(index, {"x", 1}); }, index);
  }

  // Writing back what was read changes nothing; a new value changes "bone" and "node" only.
  const std::string before = vrm.Json().ToString();
  // Covers every entry, including those with members that TVRMHumanBone does not carry; the writer
  // must leave such members as they are.
  for (std::int32_t i = 0; i < vrm.HumanBoneCount(); ++i) vrm.SetHumanBone(i, vrm.GetHumanBone(i));
  EXPECT_EQ(vrm.Json().ToString(), before);
  vrm.SetHumanBone(0, {"chest", 3});
  EXPECT_EQ(
      vrm.Json().FindValue("extensions.VRM.humanoid.humanBones")->AsArray()->Items(0).ToString(),
      R"({"bone":"chest","node":3,"useDefaultValues":true,"min":{"x":0,"y":0,"z":0},"axisLength":0})");
}

TEST(VrmHumanoid, MissingTableAndMalformedEntries) {
  TVrm vrm;
  Load(vrm, R"({"asset":{}})");
  EXPECT_EQ(vrm.HumanBoneCount(), 0);
  ExpectIndexError([&] { vrm.GetHumanBone(0); }, 0);
  ExpectIndexError([&] { vrm.SetHumanBone(0, {"hips", 0}); }, 0);
  // Unlike the metadata writers, SetHumanBone creates no path: a refused write leaves the document
  // without "extensions".
  EXPECT_EQ(vrm.Json().ToString(), R"({"asset":{}})");

  // Entries 0 to 4 each fail in their own way: no node, no bone, a node text with a fraction, a
  // bone that is an object, and an entry that is no object. Entry 5 has the wrong JSON types but
  // convertible values.
  Load(vrm, R"({"extensions":{"VRM":{"humanoid":{"humanBones":[
      {"bone":"hips"},{"node":1},{"bone":"x","node":"1.5"},{"bone":{},"node":1},"text",
      {"node":"7","bone":3}]}}}})");
  struct Error {
    std::int32_t Index;
    const char* Message;
    const char* Member;
  };
  // Entry 4 has neither member, and the error names "bone", so that one is reported ahead of
  // "node".
  const Error errors[] = {
      {0, "Humanoid bone entry 0 has no \"node\" that reads as a whole number", "node"},
      {1, "Humanoid bone entry 1 has no \"bone\" that reads as text", "bone"},
      {2, "Humanoid bone entry 2 has no \"node\" that reads as a whole number", "node"},
      {3, "Humanoid bone entry 3 has no \"bone\" that reads as text", "bone"},
      {4, "Humanoid bone entry 4 has no \"bone\" that reads as text", "bone"},
  };
  for (const Error& error : errors) {
    SCOPED_TRACE(error.Index);
    try {
      // Reading is where a malformed entry shows: loading the table raised nothing. The error is
      // an EJSONException here, in contrast to the one for an index outside the table.
      vrm.GetHumanBone(error.Index);
      ADD_FAILURE();
    } catch (const EJSONException& e) {
      EXPECT_STREQ(e.what(), error.Message);
      EXPECT_EQ(e.Kind(), TErrorKind::InvalidVrm);
      EXPECT_EQ(e.Facts().Field, error.Member);
      EXPECT_EQ(e.Facts().Value, std::to_string(error.Index));
    }
  }
  EXPECT_EQ(vrm.GetHumanBone(5), (TVRMHumanBone{"3", 7}));  // texts and numbers convert

  // "node" is appended where it was missing; "bone" is overwritten where it stands.
  vrm.SetHumanBone(0, {"spine", 4});
  EXPECT_EQ(vrm.GetHumanBone(0), (TVRMHumanBone{"spine", 4}));
  // Refers into the model's own document, so the checks below see later writes without another
  // search. It is good for as long as that document is not replaced.
  const TJSONArray& bones = *vrm.Json().FindValue("extensions.VRM.humanoid.humanBones")->AsArray();
  EXPECT_EQ(bones.Items(0).ToString(), R"({"bone":"spine","node":4})");
  // A node held as a text stays a text; a bone held as an object becomes a text in its place.
  vrm.SetHumanBone(5, {"neck", 9});
  vrm.SetHumanBone(3, {"neck", 9});
  EXPECT_EQ(bones.Items(5).ToString(), R"({"node":"9","bone":"neck"})");
  // Entry 3 held its node as the number 1, so 9 is written as a number, where entry 5 above got
  // the text "9".
  EXPECT_EQ(bones.Items(3).ToString(), R"({"bone":"neck","node":9})");
  // An entry that is not an object cannot be written.
  try {
    vrm.SetHumanBone(4, {"neck", 9});
    FAIL();
  } catch (const EJSONException& e) {
    EXPECT_STREQ(e.what(), "Humanoid bone entry 4 is not a JSON object");
    EXPECT_EQ(e.Kind(), TErrorKind::InvalidVrm);
    EXPECT_EQ(e.Facts().Value, "4");
  }
  // The refused write left the entry as it was.
  EXPECT_EQ(bones.Items(4).ToString(), R"("text")");
}

TEST(VrmFirstPerson, OffsetIsReadAndWrittenInPlace) {
  TVrm vrm;
  Load(vrm, kTemplateLike);
  EXPECT_EQ(vrm.FirstPersonBoneOffsetY(), 0.0);
  vrm.SetFirstPersonBoneOffsetY(0.28);
  // Compared exactly, without a tolerance: the number written to the document must read back as
  // the same double.
  EXPECT_EQ(vrm.FirstPersonBoneOffsetY(), 0.28);
  EXPECT_EQ(
      vrm.Json().FindValue("extensions.VRM.firstPerson")->ToString(),
      R"({"firstPersonBone":6,"firstPersonBoneOffset":{"x":0,"y":0.28,"z":0},"lookAtTypeName":"Bone"})");

  Load(vrm, R"({"extensions":{"VRM":{"meta":{}}}})");
  EXPECT_EQ(vrm.FirstPersonBoneOffsetY(), 0.0);
  // The path is missing from "firstPerson" down. It is created after "meta" with "y" alone; no "x"
  // or "z" is filled in.
  vrm.SetFirstPersonBoneOffsetY(-1.72);
  EXPECT_EQ(
      vrm.Json().ToString(),
      R"({"extensions":{"VRM":{"meta":{},"firstPerson":{"firstPersonBoneOffset":{"y":-1.72}}}}})");

  Load(vrm, R"({"extensions":{"VRM":{"firstPerson":{"firstPersonBoneOffset":{"y":"0.5"}}}}})");
  EXPECT_EQ(vrm.FirstPersonBoneOffsetY(), 0.5);
  vrm.SetFirstPersonBoneOffsetY(0.25);  // a text stays a text
  EXPECT_EQ(vrm.Json().FindValue("extensions.VRM.firstPerson")->ToString(),
            R"({"firstPersonBoneOffset":{"y":"0.25"}})");
  Load(vrm, R"({"extensions":{"VRM":{"firstPerson":{"firstPersonBoneOffset":{"y":null,"z":0}}}}})");
  // The null gives way to a number in the same place, ahead of "z". The document spells it 1E-5.
  vrm.SetFirstPersonBoneOffsetY(1e-5);
  EXPECT_EQ(vrm.Json().FindValue("extensions.VRM.firstPerson")->ToString(),
            R"({"firstPersonBoneOffset":{"y":1E-5,"z":0}})");
}

// The template-like document with two textures, as the template has them.
void LoadWithTwoTextures(TVrm& vrm) {
  // Leaves textures 0 and 1 and two buffer views, which is why a newly added thumbnail gets index
  // 2 in the tests below.
  Load(vrm, kTemplateLike);
  vrm.AddTexture("fronttex", Picture(4, 4));
  vrm.AddTexture("backtex", Picture(4, 4));
}

// Encodes the picture as its own class saves it, giving the bytes that an embedded copy should
// equal, in the container type the tests compare.
Bytes Stored(const TGraphic& picture) {
  TMemoryStream stream;
  picture.SaveToStream(stream);
  const TBytes memory = stream.TakeMemory();
  return Bytes(memory.begin(), memory.end());
}

TEST(VrmThumbnail, AddedThenReplaced) {
  TVrm vrm;
  LoadWithTwoTextures(vrm);
  // The textures alone make no thumbnail: without a "texture" index in the metadata, each reader
  // gives its empty value instead of an error.
  EXPECT_EQ(vrm.ReadTexture(), nullptr);
  EXPECT_TRUE(vrm.GetThumbnailTextureBytes().empty());
  EXPECT_EQ(vrm.GetThumbnailTextureMimeType(), "");

  const TPngImage png = Picture(64, 32);
  vrm.AddOrSetThumbnail(png);
  // The 13 characters from the end are the comma, "texture" with its quotes (9), the colon, the
  // digit and the closing brace.
  EXPECT_EQ(Meta(vrm).substr(Meta(vrm).size() - 13), R"(,"texture":2})");  // the last member
  EXPECT_EQ(vrm.GetThumbnailTextureMimeType(), "image/png");
  const TBytes bytes = vrm.GetThumbnailTextureBytes();
  // The embedded file is byte for byte what the picture saves, not a picture encoded in some other
  // way.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), Stored(png));
  const std::unique_ptr<TGraphic> read = vrm.ReadTexture();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->ClassName(), "TPngImage");
  EXPECT_EQ(read->Width(), 64u);
  EXPECT_EQ(read->Height(), 32u);
  std::string name, mimeType;
  std::int32_t view = 0;
  ASSERT_TRUE(vrm.TryGetImage(2, name, mimeType, view));
  EXPECT_EQ(name, "Thumbnail");

  // Four bytes for each pixel, so 16 x 16 needs 1024 of them.
  const TJPEGImage jpeg(16, 16, TBytes(16 * 16 * 4, 77));
  vrm.AddOrSetThumbnail(jpeg);
  // Still the two textures from the setup and one thumbnail: the second call replaced the picture
  // behind index 2 instead of adding a texture, although the format changed from PNG to JPEG.
  EXPECT_EQ(vrm.Json().FindValue("textures")->AsArray()->Count(), 3u);
  EXPECT_EQ(vrm.GetThumbnailTextureMimeType(), "image/jpeg");
  ASSERT_NE(vrm.ReadTexture(), nullptr);
  EXPECT_EQ(vrm.ReadTexture()->ClassName(), "TJPEGImage");
}

TEST(VrmThumbnail, AThumbnailThatCannotBeNamedAddsNoTexture) {
  // In each of these there is no object to take the "texture" index: "VRM" is a text, then an
  // array, and last "meta" is a text.
  for (const char* extension : {R"("VRM")", R"([1])", R"({"meta":"none"})"}) {
    SCOPED_TRACE(extension);
    TVrm vrm;
    LoadWithTwoTextures(vrm);
    vrm.Json().ReplaceValue("extensions",
                            ParseJSONValue(std::string(R"({"VRM":)") + extension + "}"));
    const std::string before = vrm.Json().ToString();
    EXPECT_THROW(vrm.AddOrSetThumbnail(Picture(8, 8)), EJSONException);
    EXPECT_EQ(vrm.Json().ToString(), before);
    // The binary side is checked too: a picture stored before the refusal would show as a third
    // view.
    EXPECT_EQ(vrm.BufferViewCount(), 2u);
  }
}

TEST(VrmThumbnail, IndexThatNamesNoTexture) {
  TVrm vrm;
  LoadWithTwoTextures(vrm);
  vrm.AddTexture("third", Picture(2, 2));
  // Textures 0 to 2 exist, so 7 is a whole number that names none of them.
  SetValue(vrm.Json(), "extensions.VRM.meta.texture", 7);
  const std::string before = vrm.Json().ToString();
  vrm.AddOrSetThumbnail(Picture(8, 8));
  // An index that is present but names nothing is neither followed nor corrected, and no texture
  // is added. Only an absent index leads to a new one.
  EXPECT_EQ(vrm.Json().ToString(), before);
  EXPECT_EQ(vrm.GetThumbnailTextureMimeType(), "");
  EXPECT_TRUE(vrm.GetThumbnailTextureBytes().empty());
  EXPECT_EQ(vrm.ReadTexture(), nullptr);
}

TEST(VrmThumbnail, IndexWithAFractionCountsAsAbsent) {
  TVrm vrm;
  LoadWithTwoTextures(vrm);
  // The number is built from text so that it keeps the spelling "2.0", which is what this test is
  // about.
  vrm.Json()
      .FindValue("extensions.VRM.meta")
      ->AsObject()
      ->AddPair("texture", std::make_unique<TJSONNumber>(std::string("2.0")));
  // A member behind "texture" makes it visible whether the index is overwritten in place or
  // removed and appended.
  vrm.Json()
      .FindValue("extensions.VRM.meta")
      ->AsObject()
      ->AddPair("after", std::make_unique<TJSONString>("x"));
  EXPECT_EQ(vrm.ReadTexture(), nullptr);
  // Taken as 2, the index would name no texture and the call would change nothing, as in the test
  // before. Counted as absent, it leads to a new texture, which happens to get index 2, and "2.0"
  // becomes "2" where it stands.
  vrm.AddOrSetThumbnail(Picture(8, 8));
  EXPECT_EQ(Meta(vrm).substr(Meta(vrm).find("\"texture\"")), R"("texture":2,"after":"x"})");
}

TEST(VrmThumbnail, MimeTypeChangedAfterwards) {
  TVrm vrm;
  LoadWithTwoTextures(vrm);
  vrm.AddOrSetThumbnail(Picture(8, 8));
  // Image 2 belongs to the thumbnail, after the two from the setup. The reference is used again
  // after the thumbnail is replaced, which relies on the replacement changing this object in
  // place.
  TJSONObject& image = *vrm.Json().FindValue("images")->AsArray()->Items(2).AsObject();
  SetValue(image, "mimeType", std::string_view("image/gif"));
  // The type is reported as the document states it, whether or not it can be decoded; only reading
  // the picture raises the error.
  EXPECT_EQ(vrm.GetThumbnailTextureMimeType(), "image/gif");
  EXPECT_THROW(vrm.ReadTexture(), EInvalidImageTypeException);

  // JPEG bytes under "image/png" give no picture and no error.
  vrm.AddOrSetThumbnail(TJPEGImage(8, 8, TBytes(8 * 8 * 4, 1)));
  EXPECT_EQ(vrm.GetThumbnailTextureMimeType(), "image/jpeg");
  SetValue(image, "mimeType", std::string_view("image/png"));
  EXPECT_EQ(vrm.ReadTexture(), nullptr);
}

// The parameter is a file name within the sample folder.
class VrmOneSample : public testing::TestWithParam<const char*> {};

// The VRM 1.0 samples carry no "VRM" extension: every reader reports its empty value.
TEST_P(VrmOneSample, ReadersAreEmptyAndTheFileSurvivesASave) {
  const auto path = std::filesystem::path(SLABLING_TEST_DATA) / "vrm-samples" / GetParam();
  TVrm vrm;
  vrm.LoadFromFile(path);
  ExpectMeta(vrm, {"", "", "", "", "", "", "", ""});
  EXPECT_EQ(vrm.HumanBoneCount(), 0);
  EXPECT_EQ(vrm.FirstPersonBoneOffsetY(), 0.0);
  EXPECT_EQ(vrm.ReadTexture(), nullptr);
  EXPECT_TRUE(vrm.GetThumbnailTextureBytes().empty());
  EXPECT_EQ(vrm.GetThumbnailTextureMimeType(), "");

  // Saved again, the file keeps its document and blocks. It is not byte for byte the same:
  // the writer escapes every solidus ("image\/png"), and the packing puts image views right
  // after the view before them where these files align them to 4 bytes. So the JSON texts
  // agree once the solidus escapes and the views' offsets are set aside.
  const std::string original = test::Text(test::ReadAll(path));
  TMemoryStream stream;
  vrm.SaveToStream(stream);
  TVrm again;
  // Reads from the bytes that the stream above holds, so that stream has to stay alive and
  // unchanged until loading is done.
  TSpanStream input(stream.Bytes());
  again.LoadFromStream(input);
  // Changes the document it is given, not a copy. That is why "unsaved" is loaded separately
  // further down, leaving "fresh" as the file has it for the last comparison.
  auto normalized = [](TGlb& glb) {
    TJSONArray* views = glb.Json().FindValue("bufferViews")->AsArray();
    for (std::size_t i = 0; i < views->Count(); ++i)
      views->Items(i).FindValue("byteOffset")->AsString()->SetText("0");
    // The total length depends on the gaps between the views, so it is set aside together with
    // their offsets.
    glb.Json()
        .FindValue("buffers")
        ->AsArray()
        ->Items(0)
        .FindValue("byteLength")
        ->AsString()
        ->SetText("0");
    std::string text = glb.Json().ToString();
    // Removes the backslash and keeps the solidus: "image\/png" becomes "image/png".
    for (std::size_t at; (at = text.find("\\/")) != std::string::npos;) text.erase(at, 1);
    return text;
  };
  TVrm fresh;
  fresh.LoadFromFile(path);
  // A GLB file starts with a 12-byte header. The JSON chunk follows with its length at 12 and its
  // type at 16, so the text begins at 20; the spaces that pad it to a multiple of 4 bytes are
  // trimmed below.
  const std::uint32_t jsonLength = test::ReadUInt32(test::ReadAll(path), 12);
  std::string originalJson = original.substr(20, jsonLength);
  while (!originalJson.empty() && originalJson.back() == ' ') originalJson.pop_back();
  TVrm unsaved;
  unsaved.LoadFromFile(path);
  // Compared inside EXPECT_TRUE, so a failure prints the short message instead of two whole
  // documents.
  EXPECT_TRUE(normalized(again) == normalized(unsaved)) << "the document changed in a save";
  // Blocks are compared by index, so their contents must agree even where the packing moved them.
  for (std::size_t i = 0; i < fresh.BufferViewCount(); ++i) {
    TBytes a, b;
    fresh.TryGetBufferView(std::int32_t(i), a);
    again.TryGetBufferView(std::int32_t(i), b);
    EXPECT_TRUE(a == b) << "block " << i;
  }
  // Before a save, the document writes back as the file's own JSON text, escapes aside.
  std::string written = fresh.Json().ToString();
  // Only the escapes are removed here: nothing has been packed again, so offsets and lengths must
  // match the file's as well.
  for (std::size_t at; (at = written.find("\\/")) != std::string::npos;) written.erase(at, 1);
  EXPECT_TRUE(written == originalJson);
}

// Each name becomes a test of its own, so a failure tells which sample it came from.
INSTANTIATE_TEST_SUITE_P(VrmSamples, VrmOneSample,
                         testing::Values("VRMC_materials_mtoon_UV_Animation_Test.vrm",
                                         "VRMC_vrm_expressions_isBinary_Overridden.vrm",
                                         "VRMC_vrm_expressions_isBinary_Overrides.vrm"));

}  // namespace
}  // namespace slabling
