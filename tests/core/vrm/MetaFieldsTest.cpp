// The one table of meta fields: each row reads and writes its member as text, drives TVrm's
// accessors under its key, and maps into VRM 1.0; the rows are consistent with each other.
#include <gtest/gtest.h>

#include <set>

#include "json/UJSONHelper.h"
#include "vrm/UVrmFormat.h"

namespace slabling {
namespace {

// A value for each row that no other row has: a text, or an enumerator other than the first.
std::string DistinctValue(const TMetaField& field) {
  const auto names = field.Names();
  return names.empty() ? std::string("value of ") + field.Key : std::string(names.back());
}

TEST(MetaFields, RowsAreDistinctAndCoverTheRecord) {
  std::set<std::string> keys, options, infoKeys, labels;
  TVRMMetaChanges all;
  for (const TMetaField& field : kMetaFields) {
    SCOPED_TRACE(field.Key);
    EXPECT_TRUE(keys.insert(field.Key).second);
    EXPECT_TRUE(options.insert(field.Option).second);
    EXPECT_TRUE(infoKeys.insert(field.InfoKey).second);
    EXPECT_TRUE(labels.insert(field.Label).second);
    EXPECT_EQ(std::string(field.Option).rfind("--", 0), 0u);
    EXPECT_EQ(FindMetaField(field.Key), &field);
    // The kind and the member agree: enumerations have names and choices, one per name.
    EXPECT_EQ(field.Kind == TMetaKind::Text, field.Names().empty());
    EXPECT_EQ(MetaChoiceLabels(field.Kind).size(), field.Names().size());
    // Each row sets a member of its own: none is set twice.
    EXPECT_FALSE(field.Get(all));
    field.Set(all, DistinctValue(field));
  }
  EXPECT_EQ(FindMetaField("texture"), nullptr);
  // Every member of the record is some row's.
  EXPECT_TRUE(all.Title && all.Author && all.Version && all.ContactInformation &&
              all.Reference && all.AllowedUser && all.ViolentUsage && all.SexualUsage &&
              all.CommercialUsage && all.OtherPermissionUrl && all.License && all.OtherLicenseUrl);
}

TEST(MetaFields, EnumerationsTakeTheirNamesInAnyCaseAndNothingElse) {
  for (const TMetaField& field : kMetaFields) {
    SCOPED_TRACE(field.Key);
    for (std::string_view name : field.Names()) {
      TVRMMetaChanges meta;
      std::string shouted(name);
      for (char& c : shouted) c = char(std::toupper(static_cast<unsigned char>(c)));
      ASSERT_TRUE(field.Set(meta, shouted));
      EXPECT_EQ(field.Get(meta), std::string(name));  // kept as the format spells it
      field.Reset(meta);
      EXPECT_TRUE(meta.Empty());
    }
    if (field.Names().empty()) continue;
    TVRMMetaChanges meta;
    EXPECT_FALSE(field.Set(meta, "Nobody"));
    EXPECT_FALSE(field.Get(meta));
  }
}

TEST(MetaFields, DriveTheVrmAccessorsUnderTheirKeys) {
  TVrm vrm;
  TVRMMetaChanges changes;
  for (const TMetaField& field : kMetaFields) field.Set(changes, DistinctValue(field));
  vrm.ApplyMetaChanges(changes);
  EXPECT_EQ(vrm.Meta(), changes);
  for (const TMetaField& field : kMetaFields) {
    SCOPED_TRACE(field.Key);
    std::string stored;
    ASSERT_TRUE(vrm.Json().TryGetValue(std::string("extensions.VRM.meta.") + field.Key, stored));
    EXPECT_EQ(stored, DistinctValue(field));
    EXPECT_EQ(vrm.MetaText(field), stored);
  }
  // The named accessors read the same members.
  EXPECT_EQ(vrm.Title(), "value of title");
  EXPECT_EQ(vrm.OtherLicenseUrl(), "value of otherLicenseUrl");
  EXPECT_EQ(vrm.License(), TVRMLicenseType::Other);
  EXPECT_EQ(vrm.CommercialUsage(), TVRMUsageLicense::Allow);

  // A name no enumerator has is refused with the field, and nothing changes.
  const std::string before = vrm.Json().ToString();
  try {
    vrm.SetMetaText(*FindMetaField("licenseName"), "CC_BY_XX");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::InvalidVrm);
    EXPECT_EQ(e.Facts().Field, "licenseName");
    EXPECT_EQ(e.Facts().Value, "CC_BY_XX");
  }
  EXPECT_EQ(vrm.Json().ToString(), before);
}

TEST(MetaFields, MapIntoVrm1AndSayWhatItCannotHold) {
  TVRMMetaChanges changes;
  for (const TMetaField& field : kMetaFields)
    if (field.Vrm1 != TVrm1Mapping::None) field.Set(changes, DistinctValue(field));
  TJSONObject meta;
  WriteVrm1Meta(meta, changes);
  EXPECT_EQ(meta.ToString(),
            R"({"name":"value of title","version":"value of version",)"
            R"("authors":["value of author"],"contactInformation":"value of contactInformation",)"
            R"("references":["value of reference"],"licenseUrl":"https:\/\/vrm.dev\/licenses\/1.0\/",)"
            R"("avatarPermission":"everyone","allowExcessivelyViolentUsage":true,)"
            R"("allowExcessivelySexualUsage":true,"commercialUsage":"personalProfit",)"
            R"("creditNotation":"required","allowRedistribution":false,"modification":"prohibited",)"
            R"("otherLicenseUrl":"value of otherLicenseUrl"})");

  // Each problem names its row's key and has its kind.
  TVRMMetaChanges wrong;
  wrong.OtherPermissionUrl = "https://example.org";
  wrong.Author = "";
  wrong.CommercialUsage = TVRMUsageLicense::Allow;
  wrong.License = TVRMLicenseType::CC_BY_NC;
  const auto problems = MetaProblems(wrong, TVrmFormat::Vrm1);
  ASSERT_EQ(problems.size(), 3u);
  std::set<std::pair<std::string, TErrorKind>> seen;
  for (const TMetaProblem& problem : problems) {
    EXPECT_NE(FindMetaField(problem.Field), nullptr);
    seen.insert({problem.Field, problem.Kind});
  }
  EXPECT_EQ(seen, (std::set<std::pair<std::string, TErrorKind>>{
                      {"otherPermissionUrl", TErrorKind::MetaNotInFormat},
                      {"author", TErrorKind::MetaAuthorMissing},
                      {"commercialUssageName", TErrorKind::MetaLicenceConflict}}));
  EXPECT_TRUE(MetaProblems(wrong, TVrmFormat::Vrm0).empty());
}

}  // namespace
}  // namespace slabling
