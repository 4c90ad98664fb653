/*
 * Checks how TGlb reads a binary glTF file into a JSON document plus one block of bytes per buffer
 * view, and how it packs and writes them again. A typical test composes bytes with GlbBuilder,
 * feeds them through Load, looks at the blocks through TestGlb, then compares the result of Save
 * byte by byte or the document as text. A save also rewrites offsets and lengths in the
 * container's own document, so text compared after one shows the packed numbers. Refused loads and
 * saves must leave the document as it was, which the failure tests check with snapshots.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <typeinfo>

#include "gltf/UGltf.h"
#include "json/UJSONHelper.h"
#include "support/GlbBuilder.h"

namespace slabling {
namespace {

using test::Bytes;
using test::GlbBuilder;

// Opens the container's blocks to the tests.
class TestGlb : public TGlb {
 public:
  // Gives write access to the blocks without touching the "bufferViews" entries, so a test can
  // bring the two out of step on purpose, which AddBufferView refuses to do.
  std::vector<TBytes>& Blocks() { return FBufferViews; }
  // Copies the blocks into the plain byte vectors the tests compare with, so a result taken before
  // a save or a load stays as it was afterwards.
  std::vector<Bytes> BlockBytes() const {
    std::vector<Bytes> out;
    for (const TBytes& block : FBufferViews) out.emplace_back(block.begin(), block.end());
    return out;
  }
};

// Replaces whatever the container held. Exceptions pass through to the caller, which the bad-input
// tests rely on.
void Load(TGlb& glb, const Bytes& bytes) {
  TSpanStream stream(bytes);
  glb.LoadFromStream(stream);
}

// Saves into a fresh stream, so the GLB starts at position 0 of the result. The container is not
// const here because saving updates the numbers in its document.
Bytes Save(TGlb& glb) {
  TMemoryStream stream;
  glb.SaveToStream(stream);
  return Bytes(stream.Bytes().begin(), stream.Bytes().end());
}

// Reads one number of a "bufferViews" entry. A missing array or an index past its end gives -1,
// which no expected offset or length equals, so the comparison fails instead of reading outside
// the array.
std::int32_t ViewNumber(TGlb& glb, std::size_t view, const char* member) {
  TJSONArray* views = nullptr;
  if (!glb.Json().TryGetValue("bufferViews", views) || view >= views->Count()) return -1;
  return views->Items(view).GetValue<std::int32_t>(member);
}

// Bytes that count upwards, so that a block cut at the wrong place shows in its values:
// Sequence(4, 9) is 9, 10, 11, 12. Values wrap after 255.
Bytes Sequence(std::size_t count, std::uint8_t first = 1) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = std::uint8_t(first + i);
  return bytes;
}

// A save that fails throws `message` as an E of `kind` before it writes or changes anything;
// so does planning the save.
template <typename E>
void ExpectSaveRefused(TGlb& glb, const char* message, TErrorKind kind) {
  // The document is compared as text before and after, because a save that works would rewrite the
  // offsets in it.
  const std::string before = glb.Json().ToString();
  // Runs one way of saving and checks the type, the kind, the message and the untouched document.
  // It runs twice on the same container, so the second run also shows that the first refusal left
  // nothing behind.
  const auto expectRefusal = [&](const char* how, auto save) {
    SCOPED_TRACE(how);
    try {
      save();
      ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
      // Compares the exact dynamic type: the catch clause takes any class derived from Exception,
      // so without this a subclass would pass for its base.
      EXPECT_EQ(typeid(e), typeid(E)) << typeid(e).name();
      EXPECT_EQ(e.Kind(), kind) << ErrorKindName(e.Kind());
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(glb.Json().ToString(), before);
  };
  TMemoryStream stream;
  expectRefusal("SaveToStream", [&] { glb.SaveToStream(stream); });
  EXPECT_EQ(stream.Size(), 0u);
  expectRefusal("PlanSave", [&] { glb.PlanSave(); });
}

// The 48 bytes are 12 of file header, 8 of JSON chunk header, 20 of JSON and 8 of BIN chunk header
// with no data. The text {"bufferViews":[]} takes 18 bytes and is filled up with two spaces to a
// multiple of 4.
TEST(Glb, EmptyContainerSavesAs48Bytes) {
  TGlb glb;
  const Bytes saved = Save(glb);
  Bytes expected;
  test::PutText(expected, "glTF");
  test::PutUInt32(expected, 2);
  test::PutUInt32(expected, 48);
  test::PutUInt32(expected, 20);
  test::PutText(expected, "JSON");
  test::PutText(expected, R"({"bufferViews":[]}  )");
  test::PutUInt32(expected, 0);
  test::PutText(expected, std::string("BIN\0", 4));
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(glb.Json().ToString(), R"({"bufferViews":[]})");
  EXPECT_EQ(Save(glb), expected);  // saving twice writes the same bytes
}

// The input already has the layout a save produces: views of 8, 6 and 10 bytes at 0, 8 and 16, the
// last moved from 14 to 16 for its floats, 26 bytes in all. The escaped slash and the numbers 1.0,
// 1e5 and -0 must also come back as they were spelled.
TEST(Glb, PackedFileComesBackByteForByte) {
  GlbBuilder builder;
  builder.Json =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":26}],"bufferViews":[)"
      R"({"buffer":0,"byteOffset":0,"byteLength":8,"target":34962},)"
      R"({"buffer":0,"byteOffset":8,"byteLength":6},)"
      R"({"buffer":0,"byteOffset":16,"byteLength":10}],)"
      R"("accessors":[{"bufferView":2,"componentType":5126,"count":2,"type":"SCALAR"}],)"
      R"("images":[{"name":"a","bufferView":1,"mimeType":"image\/png"}],"x":[1.0,1e5,-0]})";
  builder.Bin = Sequence(26);
  // A save fills alignment gaps with zeros, so the gap has to hold zeros here or the comparison of
  // whole files would fail.
  builder.Bin[14] = builder.Bin[15] = 0;  // the padding before the float view
  const Bytes original = builder.Build();
  TestGlb glb;
  Load(glb, original);
  ASSERT_EQ(glb.Blocks().size(), 3u);
  EXPECT_EQ(Save(glb), original);
}

// The views lie back to back at 0, 3 and 9 in the input. Packing rounds each start up to the
// component size: 3 becomes 4 for the 2-byte type, and the end at 10 becomes 12 for the floats.
// The data then ends at 16, which becomes the buffer's byteLength.
TEST(Glb, PackingAlignsEachBlockForItsAccessors) {
  GlbBuilder builder;
  builder.Json =
      R"({"buffers":[{"byteLength":0}],"bufferViews":[)"
      R"({"buffer":0,"byteOffset":0,"byteLength":3},{"buffer":0,"byteOffset":3,"byteLength":6},)"
      R"({"buffer":0,"byteOffset":9,"byteLength":4}],"accessors":[)"
      R"({"bufferView":0,"componentType":5121},{"bufferView":1,"componentType":5123},)"
      R"({"bufferView":2,"componentType":5126}]})";
  builder.Bin = Sequence(13, 0x10);
  TestGlb glb;
  Load(glb, builder.Build());
  const Bytes saved = Save(glb);
  EXPECT_EQ(
      glb.Json().ToString(),
      R"({"buffers":[{"byteLength":16}],"bufferViews":[)"
      R"({"buffer":0,"byteOffset":0,"byteLength":3},{"buffer":0,"byteOffset":4,"byteLength":6},)"
      R"({"buffer":0,"byteOffset":12,"byteLength":4}],"accessors":[)"
      R"({"bufferView":0,"componentType":5121},{"bufferView":1,"componentType":5123},)"
      R"({"bufferView":2,"componentType":5126}]})");
  // The BIN chunk is the last 8 + 16 bytes.
  const Bytes bin(saved.end() - 16, saved.end());
  // The zeros are the gaps at offset 3 and at offsets 10 and 11; the other bytes are the thirteen
  // of the input in their old order.
  const Bytes expected = {0x10, 0x11, 0x12, 0, 0x13, 0x14, 0x15, 0x16,
                          0x17, 0x18, 0,    0, 0x19, 0x1A, 0x1B, 0x1C};
  EXPECT_EQ(bin, expected);
}

// View 0 takes one byte, so view 1 would start at 1 and is rounded up to its alignment. The offset
// after a save is therefore the alignment itself: 1, 2 or 4.
TEST(Glb, AlignmentCases) {
  struct Case {
    const char* Name;
    const char* Accessors;  // for a 1-byte view 0 followed by view 1
    int Offset1;
  };
  // The alignment of a view is the largest that any accessor asks of it, whether through its own
  // bufferView or through its sparse indices or values. In the case with 70662 the low 16 bits are
  // 0x1406, which is 5126, so it aligns to 4 like a float. Codes that are not known and accessors
  // naming other views leave it at 1.
  const Case cases[] = {
      {"no accessor (an image)", "[]", 1},
      {"a later accessor without componentType",
       R"([{"bufferView":1},{"bufferView":1,"componentType":5126}])", 4},
      {"the widest of the accessors of a view wins",
       R"([{"bufferView":1,"componentType":5121},{"bufferView":1,"componentType":5126},)"
       R"({"bufferView":1,"componentType":5123}])",
       4},
      {"sparse indices",
       R"([{"componentType":5121,"count":4,"sparse":{"count":1,)"
       R"("indices":{"bufferView":1,"componentType":5125},"values":{"bufferView":0}}}])",
       4},
      {"sparse values take the accessor's component type",
       R"([{"componentType":5122,"count":4,"sparse":{"count":1,)"
       R"("indices":{"bufferView":0,"componentType":5121},"values":{"bufferView":1}}}])",
       2},
      {"5124 aligns to 4", R"([{"bufferView":1,"componentType":5124}])", 4},
      {"5122 aligns to 2", R"([{"bufferView":1,"componentType":5122}])", 2},
      {"5125 aligns to 4", R"([{"bufferView":1,"componentType":5125}])", 4},
      {"componentType as a string still reads", R"([{"bufferView":1,"componentType":"5126"}])", 4},
      {"low 16 bits of the code", R"([{"bufferView":1,"componentType":70662}])",
       4},  // 70662 = 0x11406
      {"an unknown code aligns to 1", R"([{"bufferView":1,"componentType":9999}])", 1},
      {"an accessor naming a view that does not exist",
       R"([{"bufferView":7,"componentType":5126}])", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    GlbBuilder builder;
    builder.Json = std::string(R"({"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":1},)") +
                   R"({"buffer":0,"byteOffset":1,"byteLength":2}],"accessors":)" + c.Accessors +
                   "}";
    builder.Bin = Sequence(3);
    TestGlb glb;
    Load(glb, builder.Build());
    Save(glb);
    EXPECT_EQ(ViewNumber(glb, 1, "byteOffset"), c.Offset1);
  }
}

// Up to 7 stray bytes after the JSON chunk are too few for another 8-byte chunk header, so they
// count as no BIN chunk rather than as a broken one.
TEST(Glb, MissingBinChunkLoadsWithoutBlocks) {
  for (std::size_t stray = 0; stray < 8; ++stray) {
    SCOPED_TRACE(stray);
    GlbBuilder builder;
    builder.Json = R"({"asset":{"version":"2.0"}})";
    builder.WithBin = false;
    Bytes bytes = builder.Build();
    bytes.insert(bytes.end(), stray, 0xAB);
    TestGlb glb;
    Load(glb, bytes);
    EXPECT_TRUE(glb.Blocks().empty());
    const Bytes saved = Save(glb);
    // Chunk 1 is written all the same: an 8-byte header and no data.
    const Bytes binHeader(saved.end() - 8, saved.end());
    EXPECT_EQ(binHeader, (Bytes{0, 0, 0, 0, 'B', 'I', 'N', 0}));
  }
}

// Views whose bytes are not in the BIN chunk cannot be packed into it: a save would point
// them at other bytes. It is refused before anything is written or changed.
TEST(Glb, DataOutsideTheBinChunkIsNeverSaved) {
  struct Case {
    const char* Name;
    const char* Json;
    bool WithBin;
    const char* Message;  // an Exception of kind InvalidDocument
  };
  // The order matters: the code after the loop takes the last case, the one without a BIN chunk,
  // by its index 2.
  const Case cases[] = {
      {"a view of another buffer",
       R"({"buffers":[{"byteLength":4},{"byteLength":8,"uri":"more.bin"}],"bufferViews":[)"
       R"({"buffer":0,"byteOffset":0,"byteLength":4},{"buffer":1,"byteOffset":0,"byteLength":8}]})",
       true,
       "Cannot save: buffer view 1 names buffer 1, whose bytes are not in the GLB's BIN chunk "
       "and would be lost"},
      {"buffer 0 is an external file",
       R"({"buffers":[{"byteLength":4,"uri":"data.bin"}],"bufferViews":[)"
       R"({"buffer":0,"byteOffset":0,"byteLength":4}]})",
       true,
       "Cannot save: buffer 0 is the file \"data.bin\", not the GLB's BIN chunk, so its views "
       "would point at other bytes"},
      {"views but no BIN chunk",
       R"({"buffers":[{"byteLength":4}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":4}]})",
       false,
       "Cannot save: \"bufferViews\" has 1 entries but the data of only 0 of them is here (the "
       "file had no BIN chunk for them)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    GlbBuilder builder;
    builder.Json = c.Json;
    builder.WithBin = c.WithBin;
    // Twelve bytes are enough for the views of the first two cases, so they are refused for where
    // the data belongs and not for being cut. The third case has no BIN chunk to put them in.
    builder.Bin = Sequence(12);
    TestGlb glb;
    Load(glb, builder.Build());
    ExpectSaveRefused<Exception>(glb, c.Message, TErrorKind::InvalidDocument);
  }

  // A new view would not get the index of its block either.
  GlbBuilder builder;
  // The document lists one view but no block was loaded for it. A block added now would get index
  // 0 while its new entry got index 1, so adding must fail and leave both sides as they were.
  builder.Json = cases[2].Json;
  builder.WithBin = false;
  TestGlb glb;
  Load(glb, builder.Build());
  try {
    glb.AddBufferView(TBytes(4, 1));
    ADD_FAILURE() << "added";
  } catch (const Exception& e) {
    EXPECT_EQ(typeid(e), typeid(Exception));
    EXPECT_EQ(e.Kind(), TErrorKind::InvalidDocument);
    EXPECT_STREQ(e.what(),
                 "Cannot add a buffer view: \"bufferViews\" has 1 entries but the container "
                 "holds 0 blocks");
  }
  EXPECT_TRUE(glb.Blocks().empty());
  EXPECT_EQ(glb.Json().FindValue("bufferViews")->AsArray()->Count(), 1u);
}

// Two liberties the reader allows: a JSON chunk whose length is not a multiple of 4, and bytes
// after the BIN chunk. The BIN chunk also holds 4 bytes where the view takes 2, and the rest
// belongs to no block.
TEST(Glb, JsonChunkOfAnyLengthAndBytesAfterBinLoad) {
  GlbBuilder builder;
  builder.Json = R"({"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":2}]} )";
  builder.PadJson = false;
  // Guards the test itself: if the text were edited to a multiple of 4, the unpadded case would no
  // longer be tried.
  ASSERT_NE(builder.Json.size() % 4, 0u);
  builder.Bin = {7, 8, 9, 10};
  Bytes bytes = builder.Build();
  bytes.insert(bytes.end(), {'J', 'U', 'N', 'K'});
  TestGlb glb;
  Load(glb, bytes);
  EXPECT_EQ(glb.BlockBytes(), (std::vector<Bytes>{{7, 8}}));
}

// A load never fails for a view that does not fit; the block becomes shorter or empty, and each
// entry still gets a block so that the indices keep matching. With 8 bytes of data, offset 6 and
// length 10 leave 7 and 8.
TEST(Glb, BlocksAreCutToTheBinChunk) {
  GlbBuilder builder;
  builder.Json = R"({"bufferViews":[)"
                 R"({"buffer":0,"byteOffset":8,"byteLength":4},)"     // at the end: empty
                 R"({"buffer":0,"byteOffset":9,"byteLength":1},)"     // past the end: empty
                 R"({"buffer":0,"byteOffset":6,"byteLength":10},)"    // reaches past: cut
                 R"({"buffer":0,"byteOffset":0,"byteLength":-1},)"    // negative length: empty
                 R"({"buffer":0,"byteOffset":-1,"byteLength":2},)"    // negative offset: empty
                 R"({"buffer":0,"byteLength":2},)"                    // no byteOffset: from 0
                 R"({"buffer":3,"byteOffset":1,"byteLength":2},)"     // any buffer: the BIN chunk
                 R"({"byteOffset":1,"byteLength":2},)"                // no buffer: empty
                 R"({"buffer":0,"byteOffset":1.0,"byteLength":2},)"   // not an integer: empty
                 R"({"buffer":0,"byteOffset":"2","byteLength":"2"})"  // texts that read as integers
                 R"(]})";
  builder.Bin = Sequence(8);
  TestGlb glb;
  Load(glb, builder.Build());
  // One block per entry, in the order of the entries above. The last reads offset "2" and length
  // "2" as numbers, which gives the third and fourth bytes.
  const std::vector<Bytes> expected = {{}, {}, {7, 8}, {}, {}, {1, 2}, {2, 3}, {}, {}, {3, 4}};
  EXPECT_EQ(glb.BlockBytes(), expected);
}

// Two mismatches between blocks and entries: an entry without its byteLength, and a block without
// an entry. Both loads succeed, since a reader takes what it can, but a save cannot write a
// correct layout from them.
TEST(Glb, SaveStopsBeforeWritingWhenAnEntryLacksItsNumbers) {
  GlbBuilder builder;
  builder.Json =
      R"({"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":2},{"buffer":0,"byteOffset":2}]})";
  builder.Bin = Sequence(4);
  TestGlb glb;
  Load(glb, builder.Build());
  ExpectSaveRefused<EJSONException>(glb, "Buffer view 1: JSON value not found: \"byteLength\"",
                                    TErrorKind::InvalidDocument);
  TMemoryStream stream;

  // More blocks than entries.
  TestGlb more;
  Load(more, builder.Build());
  // Makes sure there are exactly two blocks, and the next statement completes entry 1. The block
  // pushed after that is then the only thing wrong, so the error must name view 2.
  more.Blocks().resize(2);
  more.Json()
      .FindValue("bufferViews")
      ->AsArray()
      ->Items(1)
      .AsObject()
      ->AddPair("byteLength", std::make_unique<TJSONNumber>(2));
  more.Blocks().push_back(TBytes(3, 1));
  try {
    more.SaveToStream(stream);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::InvalidDocument);
    EXPECT_STREQ(e.what(), "Buffer view 2 has no entry in \"bufferViews\" (it has 2 entries)");
  }
  EXPECT_EQ(stream.Size(), 0u);
}

// glTF's default offset of a buffer view is 0: a view that leaves it out is read from the start
// of the BIN chunk, and a save writes its offset only where it is not 0.
TEST(Glb, BufferViewsWithoutAnOffsetStartAtZero) {
  GlbBuilder builder;
  // The first and third views both start at 0 and overlap in the input. Each block holds its own
  // copy of the bytes, so a save lays them out one after the other: 4 and 4 bytes, then the third
  // view at 8.
  builder.Json = R"({"buffers":[{"byteLength":8}],"bufferViews":[{"buffer":0,"byteLength":4},)"
                 R"({"buffer":0,"byteOffset":4,"byteLength":4},{"buffer":0,"byteLength":2}]})";
  builder.Bin = Sequence(8);
  TestGlb glb;
  Load(glb, builder.Build());
  ASSERT_EQ(glb.BlockBytes(), (std::vector<Bytes>{{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2}}));
  const Bytes saved = Save(glb);
  // The first stays at 0 without the member; the third, packed after the others, gains it.
  EXPECT_EQ(glb.Json().FindValue("bufferViews")->ToString(),
            R"([{"buffer":0,"byteLength":4},{"buffer":0,"byteOffset":4,"byteLength":4},)"
            R"({"buffer":0,"byteOffset":8,"byteLength":2}])");
  // Reads the packed file back: the overlap is gone, the blocks are the same, and a second save
  // has nothing left to move.
  TestGlb again;
  Load(again, saved);
  EXPECT_EQ(again.BlockBytes(), glb.BlockBytes());
  EXPECT_EQ(Save(again), saved);
}

// Whatever a save writes, a load with the same limits reads again: a document too large for
// the reader is refused before a byte is written, and left as it was.
TEST(Glb, NothingIsWrittenThatCannotBeReadAgain) {
  // Limits are set on the writer and on the reader alike, because the promise holds only between
  // containers with equal limits. Strings and StringLength give the size of the "extras" array
  // that pushes the document over one limit or keeps it under both.
  struct Case {
    const char* Name;
    glb::TLimits Limits;
    std::size_t Strings, StringLength;
    bool Readable;
  };
  // Ten strings of 500 characters make over 5000 bytes of JSON, more than the 4096 allowed. A
  // thousand strings of one character take only about 4000 bytes of text, far below 1 MiB, but as
  // parsed values they need more than the 20000 bytes of the second limit.
  const Case cases[] = {
      {"within the limits", {4096, 1u << 20, 1024}, 10, 20, true},
      {"a JSON chunk too long", {4096, 1u << 20, 1024}, 10, 500, false},
      {"a document too large in memory", {1u << 20, 20000, 1024}, 1000, 1, false},
      {"at the memory limit's edge", {1u << 20, 200000, 1024}, 200, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TestGlb glb;
    glb.SetLimits(c.Limits);
    auto strings = std::make_unique<TJSONArray>();
    for (std::size_t i = 0; i < c.Strings; ++i)
      strings->Add(std::make_unique<TJSONString>(std::string(c.StringLength, 'x')));
    glb.Json().AddPair("extras", std::move(strings));
    glb.AddBufferView(TBytes(5, 7));
    const std::string before = glb.Json().ToString();
    TMemoryStream stream;
    try {
      glb.SaveToStream(stream);
      EXPECT_TRUE(c.Readable);
      TestGlb reader;
      reader.SetLimits(c.Limits);
      TSpanStream input(stream.Bytes());
      EXPECT_NO_THROW(reader.LoadFromStream(input));
    } catch (const Exception& e) {
      EXPECT_FALSE(c.Readable) << e.what();
      EXPECT_EQ(e.Kind(), TErrorKind::DocumentTooLarge);
      EXPECT_EQ(stream.Size(), 0u);
      EXPECT_EQ(glb.Json().ToString(), before);
      // And the reader would indeed refuse it: the document written out regardless.
      TestGlb unlimited;
      // Builds the same "extras" in a container with its default limits, which can write it. Going
      // through text gives the new container its own values. The strict reader must then refuse
      // the result, which shows that the writer's refusal was not needlessly strict.
      unlimited.Json().AddPair("extras", ParseJSONValue(glb.Json().Get("extras")->ToString()));
      TMemoryStream written;
      unlimited.SaveToStream(written);
      TestGlb reader;
      reader.SetLimits(c.Limits);
      TSpanStream input(written.Bytes());
      EXPECT_THROW(reader.LoadFromStream(input), EInvalidGLBException);
    }
  }
}

// With no blocks and no "buffers" member, a save adds none. The dotted path creates the "asset"
// object around "version", and the members stay in the order in which they were added.
TEST(Glb, SaveWithoutBuffersCreatesNone) {
  TestGlb glb;
  glb.Json().AddPair("bufferViews", std::make_unique<TJSONArray>());
  AddValue(glb.Json(), "asset.version", std::string_view("2.0"));
  Save(glb);
  EXPECT_EQ(glb.Json().ToString(), R"({"bufferViews":[],"asset":{"version":"2.0"}})");
}

TEST(Glb, OtherJsonKeepsItsOrderNumbersAndDuplicates) {
  GlbBuilder builder;
  builder.Json =
      "{ \"b\": 1.0, \"a\": [1e5, -0, 2E-3], \"b\": \"dup\",\n"
      " \"name\": \"caf\\u00e9 \xE6\x97\xA5\\ud83d\\ude00\" }";
  TestGlb glb;
  Load(glb, builder.Build());
  const Bytes saved = Save(glb);
  TestGlb again;
  Load(again, saved);
  EXPECT_EQ(again.Json().ToString(),
            "{\"b\":1.0,\"a\":[1e5,-0,2E-3],\"b\":\"dup\",\"name\":\"caf\xC3\xA9 \xE6\x97\xA5"
            "\xF0\x9F\x98\x80\",\"bufferViews\":[]}");
}

// One broken file and the error it must raise. An empty Message means that only the class and the
// kind are checked, as the wording comes from the stream layer.
struct BadInput {
  const char* Name;
  Bytes Data;
  const char* Message;  // empty: a stream error
  bool Glb;             // EInvalidGLBException rather than EStreamError
  TErrorKind Kind;
};

// Builds the broken files from one good file of 92 bytes: 12 of header, 8 and 60 for the JSON
// chunk, 8 and 4 for the BIN chunk. The messages that tell how many bytes are left depend on these
// sizes, so changing the good file changes them too.
std::vector<BadInput> BadInputs() {
  // Applies one change to a correct builder before the bytes are made, so chunk lengths agree with
  // the changed text and the error can come only from the change.
  auto build = [](auto change) {
    GlbBuilder builder;
    builder.Json = R"({"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":4}]})";
    builder.Bin = {1, 2, 3, 4};
    change(builder);
    return builder.Build();
  };
  const Bytes good = build([](GlbBuilder&) {});
  auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  // Overwrites four bytes of the finished file in little-endian order. Unlike a change to the
  // builder, this lets a length field disagree with the data: offset 12 is the JSON chunk's
  // length, and binHeader is where the BIN chunk's stands.
  auto withField = [&](std::size_t at, std::uint32_t value) {
    Bytes bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    return bytes;
  };
  // A parser that recursed once per bracket without a limit could run out of stack here. The
  // expected error comes at byte 512, long before the text ends.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  const std::size_t binHeader = 20 + 60;  // the JSON above is 59 bytes, padded to 60
  // Kinds tell where a file ends early: in the file header or a chunk header it is Truncated,
  // while a chunk whose announced length is more than what is left is InvalidGlb. For the JSON
  // length at offset 12, 20 bytes have been read, so 72 of the 92 are left; for the BIN length, 88
  // have been read and 4 are left.
  return {
      {"empty stream", {}, "Invalid magic ()", true, TErrorKind::InvalidGlb},
      {"two bytes", {'g', 'l'}, "Invalid magic (gl)", true, TErrorKind::InvalidGlb},
      {"upper-case magic", build([](GlbBuilder& b) { b.Magic = "GLTF"; }), "Invalid magic (GLTF)",
       true, TErrorKind::InvalidGlb},
      {"magic with a zero byte", build([](GlbBuilder& b) { b.Magic = std::string("gl\0F", 4); }),
       "Invalid magic (gl)", true, TErrorKind::InvalidGlb},
      {"magic with high bytes", build([](GlbBuilder& b) { b.Magic = "\x89PNG"; }),
       "Invalid magic (\\x89PNG)", true, TErrorKind::InvalidGlb},
      {"version 1", build([](GlbBuilder& b) { b.Version = 1; }), "Invalid version (1)", true,
       TErrorKind::InvalidGlb},
      {"version 0xFFFFFFFF", build([](GlbBuilder& b) { b.Version = 0xFFFFFFFF; }),
       "Invalid version (-1)", true, TErrorKind::InvalidGlb},
      {"version cut short", cut(6), "Invalid version (2)", true,
       TErrorKind::InvalidGlb},  // the bytes there, zero-extended,
      {"no total length", cut(8), "", false, TErrorKind::Truncated},
      {"chunk header cut", cut(14), "", false, TErrorKind::Truncated},
      {"JSON chunk type", build([](GlbBuilder& b) { b.JsonType = "JSOX"; }),
       "Invalid chunk type (JSOX)", true, TErrorKind::InvalidGlb},
      {"BIN chunk type", build([](GlbBuilder& b) {
         // The zero byte is added on its own because assigning a C string stops at the first zero,
         // which would leave the type one byte short.
         b.BinType = "BIX";
         b.BinType += '\0';
       }),
       "Invalid chunk type (BIX)", true, TErrorKind::InvalidGlb},
      {"BIN as the first chunk", build([](GlbBuilder& b) { b.JsonType = std::string("BIN\0", 4); }),
       "Invalid chunk type (BIN)", true, TErrorKind::InvalidGlb},
      {"JSON text cut", cut(40), "", false, TErrorKind::InvalidGlb},
      {"BIN data cut", cut(good.size() - 2), "", false, TErrorKind::InvalidGlb},
      {"JSON chunk length near 2^32", withField(12, 0xFFFFFFFC),
       "GLB JSON chunk length 4294967292 exceeds the 72 bytes left in the stream", false,
       TErrorKind::InvalidGlb},
      {"BIN chunk length near 2^32", withField(binHeader, 0xFFFFFFF0),
       "GLB BIN chunk length 4294967280 exceeds the 4 bytes left in the stream", false,
       TErrorKind::InvalidGlb},
      {"garbage JSON", build([](GlbBuilder& b) { b.Json = "\x01\x02garbage"; }),
       "Invalid JSON chunk (unexpected character at byte 0)", true, TErrorKind::InvalidGlb},
      {"JSON nested 100000 deep", build([&](GlbBuilder& b) { b.Json = deep; }),
       "Invalid JSON chunk (arrays and objects nested deeper than 512 at byte 512)", true,
       TErrorKind::InvalidGlb},
      {"empty JSON chunk", build([](GlbBuilder& b) { b.Json = ""; }),
       "Invalid JSON chunk (empty document at byte 0)", true, TErrorKind::InvalidGlb},
      {"JSON array root", build([](GlbBuilder& b) { b.Json = "[]"; }),
       "Invalid JSON chunk (the glTF document is not a JSON object)", true, TErrorKind::InvalidGlb},
      {"JSON padded with zeros", build([](GlbBuilder& b) { b.Json = std::string("{}\0\0", 4); }),
       "Invalid JSON chunk (unexpected data after the JSON value at byte 2)", true,
       TErrorKind::InvalidGlb},
      {"overlapping views beyond the memory cap", build([](GlbBuilder& b) {
         // Each view is first cut from 2000000 bytes to the 1000000 of the BIN chunk, and 600 of
         // them would need 600000000 bytes of blocks. A small file could thus ask for a huge
         // amount of memory, so the sum is checked, not the single views.
         b.Json = R"({"bufferViews":[)";
         for (int i = 0; i < 600; ++i)
           b.Json +=
               std::string(i ? "," : "") + R"({"buffer":0,"byteOffset":0,"byteLength":2000000})";
         b.Json += "]}";
         b.Bin = Bytes(1000000, 0);
       }),
       "Invalid buffer views (they overlap so much that their blocks would take 600000000 bytes of "
       "a 1000000-byte BIN chunk)",
       true, TErrorKind::DocumentTooLarge},
  };
}

// Every broken file is loaded into a container that already holds a document and a block.
// Afterwards both must be what they were, so a load may replace them only once the whole input has
// been accepted.
TEST(Glb, BadInputRaisesAClearErrorAndChangesNothing) {
  GlbBuilder previous;
  previous.Json = R"({"keep":1,"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":2}]})";
  previous.Bin = {5, 6};
  for (const BadInput& input : BadInputs()) {
    SCOPED_TRACE(input.Name);
    TestGlb glb;
    Load(glb, previous.Build());
    try {
      Load(glb, input.Data);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGLBException& e) {
      EXPECT_TRUE(input.Glb);
      EXPECT_EQ(std::string(e.what()), input.Message);
      EXPECT_EQ(e.Kind(), input.Kind) << ErrorKindName(e.Kind());
    } catch (const EStreamError& e) {
      EXPECT_FALSE(input.Glb) << e.what();
      if (*input.Message) {
        EXPECT_EQ(std::string(e.what()), input.Message);
      }
      EXPECT_EQ(e.Kind(), input.Kind) << ErrorKindName(e.Kind());
    }
    EXPECT_EQ(glb.Json().ToString(),
              R"({"keep":1,"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":2}]})");
    EXPECT_EQ(glb.BlockBytes(), (std::vector<Bytes>{{5, 6}}));
  }
}

// A stream of a GLB header announcing a JSON chunk of `length` bytes, and `size` bytes in all.
class AnnouncingStream : public TStream {
 public:
  // Takes the first 20 bytes of a normal file, the file header and the JSON chunk header, and
  // overwrites the chunk length at offset 12 in little-endian order. FSize is what the stream
  // claims to hold and has nothing to do with the bytes it has.
  AnnouncingStream(std::uint32_t length, std::uint64_t size) : FSize(size) {
    GlbBuilder builder;
    FHeader = builder.Build();
    FHeader.resize(20);
    for (int i = 0; i < 4; ++i) FHeader[12 + std::size_t(i)] = std::uint8_t(length >> (8 * i));
  }
  std::size_t Read(void* buffer, std::size_t count) override {
    // Makes any attempt to read the chunk's data fail loudly. The error is a std::logic_error,
    // which the test does not catch as the expected one.
    if (FPosition >= FHeader.size()) throw std::logic_error("read past the header");
    const std::size_t n = std::min<std::size_t>(count, FHeader.size() - FPosition);
    std::memcpy(buffer, FHeader.data() + FPosition, n);
    FPosition += n;
    return n;
  }
  void Write(const void*, std::size_t) override {}
  std::uint64_t Position() const override { return FPosition; }
  void SetPosition(std::uint64_t position) override { FPosition = position; }
  std::uint64_t Size() const override { return FSize; }

 private:
  Bytes FHeader;
  std::uint64_t FSize;
  std::uint64_t FPosition = 0;
};

TEST(Glb, AJsonChunkOver128MiBIsRefusedUnread) {
  // One byte over the limit: 134217728 + 1. The stream claims 4 GiB, so the chunk seems to fit in
  // it and the load cannot be refused for running past the end; only the limit on the JSON chunk
  // is left to stop it.
  AnnouncingStream stream((128u << 20) + 1, std::uint64_t(1) << 32);
  TGlb glb;
  try {
    glb.LoadFromStream(stream);
    FAIL();
  } catch (const EInvalidGLBException& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::DocumentTooLarge);
    EXPECT_EQ(e.Facts().Limit, 128u << 20);
    EXPECT_STREQ(e.what(),
                 "Invalid JSON chunk (134217729 bytes, more than the 134217728 a glTF "
                 "document may have here)");
  }
}

// The magic and the version decide, and they take eight bytes, so a file of exactly eight passes
// although it could not be loaded. Seven bytes, an empty file or version 1 give false, while a
// file that cannot be opened is an error and not a "no".
TEST(Glb, IsGLBLooksAtTheFirstEightBytesOnly) {
  test::TempDir dir;
  struct Case {
    Bytes Data;
    bool Expected;
  };
  GlbBuilder v1;
  v1.Version = 1;
  const Case cases[] = {
      {{'g', 'l', 'T', 'F', 2, 0, 0}, false},
      {v1.Build(), false},
      {{'g', 'l', 'T', 'F', 2, 0, 0, 0}, true},
      {{'g', 'l', 'T', 'F', 2, 0, 0, 0, 'x', 'y'}, true},
      {{}, false},
  };
  for (const Case& c : cases) {
    test::WriteAll(dir / "f.glb", c.Data);
    EXPECT_EQ(TGlb::IsGLB(dir / "f.glb"), c.Expected) << testing::PrintToString(c.Data);
  }
  EXPECT_THROW(TGlb::IsGLB(dir / "missing.glb"), EStreamError);
}

// The parameter is a file name in the vrm-samples folder of the test data; the tests below run
// once for each name listed.
class RealFiles : public testing::TestWithParam<const char*> {};

TEST_P(RealFiles, LoadSaveLoadKeepsDocumentAndBlocks) {
  const auto path = std::filesystem::path(SLABLING_TEST_DATA) / "vrm-samples" / GetParam();
  TestGlb first;
  first.LoadFromFile(path);
  ASSERT_GT(first.Blocks().size(), 0u);
  // Taken before the save, so that the later comparison also shows that saving did not alter the
  // blocks. The document is compared after the save instead, when it holds the new offsets.
  const std::vector<Bytes> blocks = first.BlockBytes();
  const Bytes saved = Save(first);

  TestGlb second;
  Load(second, saved);
  EXPECT_EQ(second.Json().ToString(), first.Json().ToString());
  EXPECT_EQ(second.BlockBytes(), blocks);
  // A file the container wrote is packed: it comes back byte for byte.
  EXPECT_EQ(Save(second), saved);
  EXPECT_EQ(saved.size() % 4, 0u);
  // The total length stands at offset 8 of the file, after the magic and the version.
  EXPECT_EQ(test::ReadUInt32(saved, 8), saved.size());
}

INSTANTIATE_TEST_SUITE_P(VrmSamples, RealFiles,
                         testing::Values("VRMC_materials_mtoon_UV_Animation_Test.vrm",
                                         "VRMC_vrm_expressions_isBinary_Overridden.vrm",
                                         "VRMC_vrm_expressions_isBinary_Overrides.vrm"));

// The number of directory entries is checked after both saves: exactly one means that no temporary
// file stays behind, whether the write failed or succeeded.
TEST(Glb, SaveToFileReplacesOnlyAfterACompleteWrite) {
  test::TempDir dir;
  const auto target = dir / "out.vrm";
  test::WriteAll(target, Bytes{'o', 'l', 'd'});

  // A save that fails leaves the file that was there, and no temporary file.
  TestGlb broken;
  // A block without an entry in "bufferViews" makes the save fail, so the target must keep its
  // three old bytes.
  broken.Blocks().push_back(TBytes(4, 1));
  EXPECT_THROW(broken.SaveToFile(target), Exception);
  EXPECT_EQ(test::ReadAll(target), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 1);

  // A save that succeeds replaces it.
  TestGlb glb;
  glb.SaveToFile(target);
  EXPECT_EQ(test::ReadAll(target).size(), 48u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 1);

  TestGlb loaded;
  loaded.LoadFromFile(target);
  EXPECT_EQ(loaded.Json().ToString(), R"({"bufferViews":[]})");
}

// Failures of the file system are stream errors that name the path and give the system's reason,
// so that a user can see which folder is meant.
TEST(Glb, SaveToFileReportsFoldersThatCannotBeWritten) {
  test::TempDir dir;
  TestGlb glb;
  try {
    glb.SaveToFile(dir / "no-such-folder" / "out.vrm");
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-folder/out.vrm"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
  }
  EXPECT_THROW(glb.SaveToFile(dir.Path), EStreamError);  // a folder is not a file
  EXPECT_THROW(glb.LoadFromFile(dir / "missing.vrm"), EStreamError);
}

// Two blocks, the second aligned for floats: a save of it writes these bytes and no others.
TEST(Glb, SaveWritesTheLayoutByteForByte) {
  // The expected numbers add up as follows: the JSON text takes 155 bytes and one space makes 156,
  // the data takes 12, and 12 + 8 + 156 + 8 + 12 is the 196 in the header. No "buffers" member
  // appears, since the document had none.
  TGlb glb;
  glb.AddBufferView(TBytes{1, 2, 3});
  glb.AddBufferView(TBytes{4, 5, 6, 7, 8});
  // Added after the blocks on purpose: the alignment is worked out when saving, so the second view
  // still moves from 3 to 4.
  glb.Json().AddPair("accessors", ParseJSONValue(R"([{"bufferView":1,"componentType":5126}])"));
  Bytes expected;
  test::PutText(expected, "glTF");
  test::PutUInt32(expected, 2);
  test::PutUInt32(expected, 196);
  test::PutUInt32(expected, 156);
  test::PutText(expected, "JSON");
  test::PutText(expected, R"({"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":3},)"
                          R"({"buffer":0,"byteOffset":4,"byteLength":5}],)"
                          R"("accessors":[{"bufferView":1,"componentType":5126}]} )");
  test::PutUInt32(expected, 12);
  test::PutText(expected, std::string("BIN\0", 4));
  // Three bytes, one zero to reach offset 4, five bytes that end at 9, and three zeros that bring
  // the chunk to 12. The last three belong to the chunk and not to any view.
  expected.insert(expected.end(), {1, 2, 3, 0, 4, 5, 6, 7, 8, 0, 0, 0});
  EXPECT_EQ(Save(glb), expected);
}

// The GLB is written at the stream's position, and its header gives its own length, whatever
// the stream holds before and after it.
TEST(Glb, SaveAtAnOffsetWritesItsOwnLength) {
  struct Case {
    const char* Name;
    std::size_t Before, After;  // bytes in the stream before and after the GLB's place
  };
  const Case cases[] = {
      {"an empty stream", 0, 0},
      {"after 5 bytes", 5, 0},
      {"into the middle of a longer stream", 5, 300},
  };
  // The file is already packed, so loading and saving it gives the same bytes, and it can serve as
  // the expected result at every offset.
  GlbBuilder builder;
  builder.Json = R"({"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":6}]})";
  builder.Bin = Sequence(6);
  const Bytes file = builder.Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TestGlb glb;
    Load(glb, file);
    TMemoryStream stream;
    // The stream is filled with 0xEE first, so that bytes written outside the GLB's place would
    // show. Its size must not change, and the bytes before the GLB are compared again at the end.
    const Bytes filler(c.Before + file.size() + c.After, 0xEE);
    stream.Write(filler.data(), filler.size());
    stream.SetPosition(c.Before);
    glb.SaveToStream(stream);
    EXPECT_EQ(stream.Position(), c.Before + file.size());
    const Bytes all(stream.Bytes().begin(), stream.Bytes().end());
    ASSERT_EQ(all.size(), filler.size());
    // The length field must count from the start of the GLB. Taken from the stream's position or
    // size, it would be 5 too large in the second case and 305 too large in the third.
    EXPECT_EQ(test::ReadUInt32(all, c.Before + 8), file.size());
    const Bytes written(all.begin() + std::ptrdiff_t(c.Before),
                        all.begin() + std::ptrdiff_t(c.Before + file.size()));
    EXPECT_EQ(written, file);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + std::ptrdiff_t(c.Before)), Bytes(c.Before, 0xEE));

    // What the offset holds loads back as the container that wrote it.
    TSpanStream input(stream.Bytes());
    // A load also begins at the stream's current position, so the filler before it is not taken
    // for a bad magic.
    input.SetPosition(c.Before);
    TestGlb again;
    again.LoadFromStream(input);
    EXPECT_EQ(again.Json().ToString(), glb.Json().ToString());
    EXPECT_EQ(again.BlockBytes(), glb.BlockBytes());
  }
}

// A stream that takes bytes in order only: it cannot seek, nor say how much it holds.
class ForwardOnlyStream : public TStream {
 public:
  std::size_t Read(void*, std::size_t) override { throw std::logic_error("read"); }
  void Write(const void* buffer, std::size_t count) override {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    Written.insert(Written.end(), bytes, bytes + count);
  }
  // Asking for the position is allowed and counts the bytes taken so far. The calls that throw are
  // those a pipe could not answer.
  std::uint64_t Position() const override { return Written.size(); }
  void SetPosition(std::uint64_t) override { throw std::logic_error("seek"); }
  std::uint64_t Size() const override { throw std::logic_error("size"); }

  Bytes Written;
};

TEST(Glb, SaveWritesFrontToBackWithoutSeeking) {
  GlbBuilder builder;
  builder.Json = R"({"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":5}]})";
  builder.Bin = Sequence(5);
  TestGlb glb;
  Load(glb, builder.Build());
  ForwardOnlyStream stream;
  // Both chunk lengths and the total stand before the data they describe. Without seeking back
  // they must be known before the first byte goes out, so the layout has to be worked out
  // beforehand.
  glb.SaveToStream(stream);
  EXPECT_EQ(stream.Written, builder.Build());
}

// Containers whose saves are planned: the plan's size is what its writing takes, and writing
// it, once or again, to a stream or a file, gives the bytes of an ordinary save.
TEST(Glb, APlanKnowsTheSizeAndWritesWhatASaveWrites) {
  struct Case {
    const char* Name;
    // Fills an empty container. It is called once for the planned and once for the saved
    // container, so it must give the same contents each time.
    std::function<void(TGlb&)> Make;
  };
  const auto sample = [](const char* name) {
    return [name](TGlb& glb) {
      glb.LoadFromFile(std::filesystem::path(SLABLING_TEST_DATA) / "vrm-samples" / name);
    };
  };
  const Case cases[] = {
      {"an empty container", [](TGlb&) {}},
      {"blocks to align, an offset to insert, and padding",
       [](TGlb& glb) {
         GlbBuilder builder;
         builder.Json =
             R"({"buffers":[{"byteLength":9}],"bufferViews":[{"buffer":0,"byteLength":3},)"
             R"({"buffer":0,"byteLength":6}],"accessors":[)"
             R"({"bufferView":1,"componentType":5123}],"x":"\u00e9"})";
         builder.Bin = Sequence(9);
         Load(glb, builder.Build());
       }},
      {"a container built here", [](TGlb& glb) { glb.AddBufferView(TBytes(13, 7)); }},
      {"a real file", sample("VRMC_vrm_expressions_isBinary_Overrides.vrm")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Two equal containers are needed because planning and saving both rewrite the numbers in the
    // document they work on.
    TestGlb planned, saved;
    c.Make(planned);
    c.Make(saved);
    const Bytes expected = Save(saved);

    // Planning already puts the new offsets and lengths into the document, as the comparison below
    // shows; WritePlan then only writes.
    const TGlb::TSavePlan plan = planned.PlanSave();
    EXPECT_EQ(plan.Size(), expected.size());
    EXPECT_EQ(planned.Json().ToString(), saved.Json().ToString());  // the same new numbers
    // The second round shows that writing does not use up the plan or change the container.
    for (int time = 0; time < 2; ++time) {
      TMemoryStream stream;
      planned.WritePlan(plan, stream);
      EXPECT_EQ(stream.Size(), plan.Size());
      EXPECT_EQ(Bytes(stream.Bytes().begin(), stream.Bytes().end()), expected) << time;
    }

    test::TempDir dir;
    planned.SaveToFile(dir / "planned.glb", plan);
    saved.SaveToFile(dir / "saved.glb");
    EXPECT_EQ(test::ReadAll(dir / "planned.glb"), expected);
    EXPECT_EQ(test::ReadAll(dir / "saved.glb"), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 2);
  }
}

// A plan describes the container as it was planned: writing it after a change is a
// programmer's error, which debug builds stop. Elsewhere the file still has the plan's layout:
// the length its header gives, its blocks cut or padded to their planned lengths.
TEST(Glb, APlanIsForTheContainerAsItWasPlanned) {
  TestGlb glb;
  glb.AddBufferView(TBytes{1, 2, 3, 4, 5});
  glb.AddBufferView(TBytes{6, 7});
  const TGlb::TSavePlan plan = glb.PlanSave();
  // After planning, the first block grows from 5 to 40 bytes and the second shrinks from 2 to 1,
  // so the plan fits neither.
  glb.TrySetBufferView(0, TBytes(40, 9));
  glb.TrySetBufferView(1, TBytes{8});
  TMemoryStream stream;
  // In debug builds the statement runs in a child process that must die, so this stream stays
  // empty. With NDEBUG it runs right here and fills the stream, which is why the checks that
  // follow are compiled only then.
  EXPECT_DEBUG_DEATH(glb.WritePlan(plan, stream), "a save plan is written by the container");
#ifdef NDEBUG
  ASSERT_EQ(stream.Size(), plan.Size());
  TestGlb loaded;
  Load(loaded, Bytes(stream.Bytes().begin(), stream.Bytes().end()));
  // The first block is cut to the planned 5 bytes and the second is filled with a zero up to the
  // planned 2, so the offsets and the total length in the file still hold.
  EXPECT_EQ(loaded.BlockBytes(), (std::vector<Bytes>{{9, 9, 9, 9, 9}, {8, 0}}));
#endif
}

// A compact packing writes what glTF asks and no more: each view on a 4-byte boundary (and its
// accessors' alignment), and a PNG or JPEG image's view without the zero bytes that follow its
// picture; nothing else is cut. The stored packing writes the file as it was; the blocks held
// are the same either way, and the packing stays through a load.
TEST(Glb, ACompactPackingLeavesOutThePicturesPadding) {
  struct Case {
    const char* Name;
    Bytes Block;
    // StoredOffset is where the view stands in the original file, CompactOffset and CompactLength
    // what a compact save must give it. For example, the PNG shrinks from 20 to 11 bytes, the JPEG
    // follows at 12 and ends at 18, and the floats start at 20.
    std::uint32_t StoredOffset, CompactOffset, CompactLength;
  } const cases[] = {
      {"a PNG image",
       {0x89, 'P', 'N', 'G', 1, 2, 3, 0xAE, 0x42, 0x60, 0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 11},
      {"a JPEG image, its MIME type in capitals",
       {0xFF, 0xD8, 5, 0, 0xFF, 0xD9, 0, 0, 0, 0, 0, 0}, 20, 12, 6},
      {"floats ending in zeros", {1, 0, 0, 0, 0, 0, 0, 0}, 32, 20, 8},
      {"an image of another type", {7, 7, 0, 0}, 40, 28, 4},
      {"a picture that an accessor reads too", {1, 2, 0, 0, 0}, 44, 32, 5},
      {"a picture of zeros only", {0, 0, 0}, 49, 40, 3},
      {"an image without a MIME type", {3, 0}, 52, 44, 2},
      {"bytes", {5, 0, 0}, 54, 48, 3},
  };
  GlbBuilder builder;
  builder.Json = R"({"buffers":[{"byteLength":57}],"bufferViews":[)";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    builder.Json += std::string(i ? "," : "") + R"({"buffer":0,"byteOffset":)" +
                    std::to_string(cases[i].StoredOffset) + R"(,"byteLength":)" +
                    std::to_string(cases[i].Block.size()) + "}";
    // Fills the chunk with zeros up to the view's stored offset, so that the bytes stand where the
    // entry says. With the offsets above it adds nothing, as they follow each other without gaps.
    builder.Bin.resize(cases[i].StoredOffset, 0);
    builder.Bin.insert(builder.Bin.end(), cases[i].Block.begin(), cases[i].Block.end());
  }
  builder.Json +=
      R"(],"accessors":[{"bufferView":2,"componentType":5126},{"bufferView":4,"componentType":5121},)"
      R"({"bufferView":7,"componentType":5121}],"images":[{"bufferView":0,"mimeType":"image\/png"},)"
      R"({"bufferView":1,"mimeType":"IMAGE\/JPEG"},{"bufferView":3,"mimeType":"image\/ktx2"},)"
      R"({"bufferView":4,"mimeType":"image\/png"},{"bufferView":5,"mimeType":"image\/png"},)"
      R"({"bufferView":6}]})";
  const Bytes original = builder.Build();
  TestGlb glb;
  Load(glb, original);
  EXPECT_EQ(glb.Packing(), TGlb::TPacking::Stored);
  const std::vector<Bytes> held = glb.BlockBytes();
  EXPECT_EQ(Save(glb), original);

  glb.SetPacking(TGlb::TPacking::Compact);
  const Bytes compact = Save(glb);
  // Trimming applies to what is written and not to the blocks in memory, so the cut bytes are
  // still there for a later stored save.
  EXPECT_EQ(glb.BlockBytes(), held);
  TestGlb loaded;
  loaded.SetPacking(TGlb::TPacking::Compact);
  Load(loaded, compact);
  EXPECT_EQ(loaded.Packing(), TGlb::TPacking::Compact);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ViewNumber(glb, i, "byteOffset"), std::int32_t(c.CompactOffset));
    EXPECT_EQ(ViewNumber(glb, i, "byteLength"), std::int32_t(c.CompactLength));
    // Only zeros at the end are cut: the JPEG keeps the zero in its middle. The picture that an
    // accessor also reads, the one made of zeros only, and the images of another or no MIME type
    // keep their full length.
    EXPECT_EQ(loaded.BlockBytes()[i], Bytes(c.Block.begin(), c.Block.begin() + c.CompactLength));
  }
  // The last view starts at 48 and takes 3 bytes, which makes 51 instead of the original 57.
  EXPECT_EQ(glb.Json().FindValue("buffers")->ToString(), R"([{"byteLength":51}])");
  EXPECT_EQ(test::ReadUInt32(compact, 8), compact.size());
  EXPECT_EQ(Save(loaded), compact);  // nothing left to cut

  // Going back to the stored packing must restore the old lengths as well as the offsets. The
  // document holds the compact numbers by now, so the lengths have to come from the blocks.
  glb.SetPacking(TGlb::TPacking::Stored);
  EXPECT_EQ(Save(glb), original);
}

// Removing a view renumbers every view number after it, the accessors', their sparse parts' and
// the images'; a view that any of them names stays, as does everything else then.
TEST(Glb, RemovingABufferViewRenumbersTheViewsAfterIt) {
  GlbBuilder builder;
  builder.Json =
      R"({"buffers":[{"byteLength":20}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":4},)"
      R"({"buffer":0,"byteOffset":4,"byteLength":4},{"buffer":0,"byteOffset":8,"byteLength":4},)"
      R"({"buffer":0,"byteOffset":12,"byteLength":4},{"buffer":0,"byteOffset":16,"byteLength":4}],)"
      R"("accessors":[{"bufferView":3,"componentType":5126},{"componentType":5126,"sparse":)"
      R"({"indices":{"bufferView":4,"componentType":5125},"values":{"bufferView":2}}}],)"
      R"("images":[{"bufferView":4,"mimeType":"image\/png"},{"uri":"a.png"}]})";
  builder.Bin = Sequence(20);
  TestGlb glb;
  Load(glb, builder.Build());
  // No accessor, sparse part or image names view 1, so it can go. The numbers above it drop by
  // one: 3 to 2 for the first accessor, 4 to 3 and 2 to 1 for the sparse parts, 4 to 3 for the
  // image.
  ASSERT_TRUE(glb.TryRemoveBufferView(1));
  EXPECT_EQ(glb.BlockBytes(),
            (std::vector<Bytes>{Sequence(4, 1), Sequence(4, 9), Sequence(4, 13), Sequence(4, 17)}));
  // Removal changes no offsets: the gap at 4 and the byteLength of 20 stay in the document until
  // the next save packs the blocks.
  const std::string renumbered =
      R"({"buffers":[{"byteLength":20}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":4},)"
      R"({"buffer":0,"byteOffset":8,"byteLength":4},)"
      R"({"buffer":0,"byteOffset":12,"byteLength":4},{"buffer":0,"byteOffset":16,"byteLength":4}],)"
      R"("accessors":[{"bufferView":2,"componentType":5126},{"componentType":5126,"sparse":)"
      R"({"indices":{"bufferView":3,"componentType":5125},"values":{"bufferView":1}}}],)"
      R"("images":[{"bufferView":3,"mimeType":"image\/png"},{"uri":"a.png"}]})";
  EXPECT_EQ(glb.Json().ToString(), renumbered);
  TestGlb loaded;
  Load(loaded, Save(glb));
  EXPECT_EQ(loaded.BlockBytes(), glb.BlockBytes());

  // These are the numbers after the first removal. View 3 is named by the sparse indices as well
  // as by the image. Numbers outside 0 to 3 are refused with false rather than with an exception.
  const std::pair<std::int32_t, const char*> refused[] = {{1, "sparse values name it"},
                                                          {2, "an accessor names it"},
                                                          {3, "an image names it"},
                                                          {-1, "no such view"},
                                                          {4, "no such view"}};
  for (const auto& [view, why] : refused) {
    SCOPED_TRACE(why);
    EXPECT_FALSE(glb.TryRemoveBufferView(view));
    EXPECT_EQ(glb.BufferViewCount(), 4u);
  }
  // View 0 was never named, so it can go even though it is the first; now every remaining number
  // drops by one, down to 0 for the sparse values.
  ASSERT_TRUE(glb.TryRemoveBufferView(0));
  EXPECT_EQ(glb.Json().FindValue("accessors")->ToString(),
            R"([{"bufferView":1,"componentType":5126},{"componentType":5126,"sparse":)"
            R"({"indices":{"bufferView":2,"componentType":5125},"values":{"bufferView":0}}}])");
}

}  // namespace
}  // namespace slabling
