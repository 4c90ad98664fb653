/*
 * Checks how a GLB container stores pictures as textures and gives them back. Adding a picture
 * encodes it, pads the encoding with zeros to a multiple of 8192 bytes, keeps it as a block beside
 * the JSON, and links texture, sampler, image and buffer view by table index; reading and
 * replacing follow those links down to the block. Small helpers make pictures and fetch raw
 * blocks, so stored bytes can be compared with a fresh encoding. Several tests keep the document's
 * text from before a call and compare it afterwards, to show that a refused or fruitless call
 * changed nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "gltf/UGltf.h"
#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "picture/UPngImage.h"
#include "support/GlbBuilder.h"

namespace slabling {
namespace {

using test::Bytes;

std::unique_ptr<TJSONObject> Document(std::string_view text) {
  auto value = ParseJSONValue(text);
  EXPECT_TRUE(value && value->IsObject()) << text;
  return std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(value.release()));
}

// A PNG picture whose encoding is exactly `size` bytes: a stand-in for the stored form.
class FixedSizePng : public TPngImage {
 public:
  explicit FixedSizePng(std::size_t size) : FSize(size) {}
  // Writes 1 to 251 over and over, so byte 250 is 251 and byte 251 is 1 again. No byte is ever
  // zero, which lets a test tell the encoding from the zero padding behind it.
  void SaveToStream(TStream& stream) const override {
    for (std::size_t i = 0; i < FSize; ++i) {
      const std::uint8_t byte = std::uint8_t(1 + i % 251);
      stream.Write(&byte, 1);
    }
  }

 private:
  std::size_t FSize;
};

// A picture class the container cannot store.
class Bitmap : public TGraphic {
 public:
  std::string ClassName() const override { return "TBitmap"; }
  std::uint32_t Width() const override { return 1; }
  std::uint32_t Height() const override { return 1; }
  void LoadFromBytes(TBytes) override {}
  void SaveToStream(TStream&) const override {}
  TBytes ToRGBA8() const override { return TBytes(4, 0); }
};

// An encoder that fails.
class BrokenPng : public TPngImage {
 public:
  void SaveToStream(TStream&) const override { throw EPictureError("encoder failed"); }
};

TPngImage Picture(std::uint32_t width, std::uint32_t height, std::uint8_t red) {
  TPngImage picture(TPngColorType::RGBA, 8, width, height);
  picture.FillColor(red, 20, 30);
  return picture;
}

TJPEGImage Jpeg() {
  return TJPEGImage(8, 8, TBytes(8 * 8 * 4, 90));
}

// Gives the bytes that SaveToStream writes now, without padding. Comparing them with a stored
// block relies on the same picture giving the same bytes each time it is encoded.
Bytes Encoding(const TGraphic& picture) {
  TMemoryStream stream;
  picture.SaveToStream(stream);
  return Bytes(stream.Bytes().begin(), stream.Bytes().end());
}

Bytes Block(const TGlb& glb, std::int32_t index) {
  TBytes data;
  glb.TryGetBufferView(index, data);
  return Bytes(data.begin(), data.end());
}

TEST(Textures, AddTextureOnAnEmptyContainer) {
  TGlb glb;
  const TPngImage picture = Picture(3, 2, 200);
  EXPECT_EQ(glb.AddTexture("x", picture), 0);
  const std::string length = std::to_string(8192);
  // The tables appear in the order samplers, bufferViews, images, textures, with the texture last
  // as it refers to the others. byteLength is the padded 8192, not the length of the encoding, and
  // the writer puts a backslash before the solidus in the MIME type.
  EXPECT_EQ(glb.Json().ToString(),
            R"({"samplers":[{"magFilter":9729,"minFilter":9729,"wrapS":10497,"wrapT":10497}],)"
            R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" +
                length +
                "}],"
                R"("images":[{"name":"x","bufferView":0,"mimeType":"image\/png"}],)"
                R"("textures":[{"sampler":0,"source":0}]})");
  // The block is the encoding followed by zeros up to 8192 bytes.
  const Bytes encoding = Encoding(picture);
  Bytes expected = encoding;
  expected.resize(8192, 0);
  EXPECT_EQ(Block(glb, 0), expected);
  EXPECT_EQ(glb.GetTextureBytes(0), TBytes(expected.begin(), expected.end()));

  // Saving writes no "buffers".
  TMemoryStream stream;
  glb.SaveToStream(stream);
  EXPECT_EQ(glb.Json().FindValue("buffers"), nullptr);

  // A second texture gets its own sampler, block, view and image.
  EXPECT_EQ(glb.AddTexture("y", Jpeg()), 1);
  std::int32_t sampler = -1, source = -1;
  ASSERT_TRUE(glb.TryGetTexture(1, sampler, source));
  EXPECT_EQ(sampler, 1);
  EXPECT_EQ(source, 1);
  std::string name, mimeType;
  std::int32_t view = -1;
  ASSERT_TRUE(glb.TryGetImage(1, name, mimeType, view));
  EXPECT_EQ(name, "y");
  EXPECT_EQ(mimeType, "image/jpeg");
  EXPECT_EQ(view, 1);
}

TEST(Textures, StoredEncodingIsRoundedUpTo8192Bytes) {
  // Each pair is the encoded size and the stored size. An exact multiple gets no padding, so 8192
  // stays 8192, while 8193 needs a second step and becomes 16384; 20000 lies between 16384 and
  // 24576 and takes the latter. An empty encoding stays empty.
  const std::pair<std::size_t, std::size_t> cases[] = {
      {0, 0}, {1, 8192}, {2130, 8192}, {8191, 8192}, {8192, 8192}, {8193, 16384}, {20000, 24576}};
  for (const auto& [encoded, stored] : cases) {
    SCOPED_TRACE(encoded);
    TGlb glb;
    glb.AddTexture("t", FixedSizePng(encoded));
    const Bytes block = Block(glb, 0);
    ASSERT_EQ(block.size(), stored);
    for (std::size_t i = 0; i < encoded; ++i) ASSERT_EQ(block[i], std::uint8_t(1 + i % 251));
    for (std::size_t i = encoded; i < stored; ++i) ASSERT_EQ(block[i], 0);
  }
}

TEST(Textures, AddBufferViewWritesAFirstOffset) {
  TGlb glb;
  // Blocks added directly are not padded: each offset is the sum of the lengths before it, here 0,
  // then 10, then 10 + 7 = 17.
  EXPECT_EQ(glb.AddBufferView(TBytes(10, 1)), 0);
  EXPECT_EQ(glb.AddBufferView(TBytes(7, 2)), 1);
  EXPECT_EQ(glb.AddBufferView(TBytes(1, 3)), 2);
  EXPECT_EQ(
      glb.Json().ToString(),
      R"({"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":10},)"
      R"({"buffer":0,"byteOffset":10,"byteLength":7},{"buffer":0,"byteOffset":17,"byteLength":1}]})");
  // The three bytes are there to be lost: a failed look-up empties its output instead of leaving
  // the old contents.
  TBytes data(3, 9);
  EXPECT_FALSE(glb.TryGetBufferView(3, data));
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(glb.TryGetBufferView(-1, data));
}

TEST(Textures, LookUpsReadTheirMembersOrFail) {
  TGlb glb;
  // Only the JSON is set and no block is added, so these look-ups are judged by the document
  // alone. The entries cover a member that is missing, a name kept under "extra", a number written
  // as a string and a component type too large for 16 bits.
  glb.SetJson(Document(R"({
    "accessors":[{"bufferView":2,"componentType":5126,"count":4},{"componentType":5126},
                 {"bufferView":1,"componentType":70662}],
    "samplers":[{"magFilter":9728,"minFilter":9987,"wrapS":33071,"wrapT":33648},
                {"magFilter":9729,"minFilter":9729}],
    "images":[{"extra":{"name":"a"},"bufferView":3},{"name":"b"},
              {"name":"c","extra":{"name":"d"},"bufferView":"4","mimeType":"image/png"}],
    "textures":[{"sampler":0,"source":2},{"source":1},"not an object"],
    "nodes":[{"name":"root"},{"mesh":0}]})"));

  std::int32_t bufferView = -1;
  std::uint16_t componentType = 0;
  EXPECT_TRUE(glb.TryGetAccessor(0, bufferView, componentType));
  EXPECT_EQ(bufferView, 2);
  EXPECT_EQ(componentType, 5126);
  // Accessor 1 has no "bufferView" and fails, though its component type is there. Accessor 2 gives
  // 70662 - 65536 = 5126 once cut to 16 bits.
  EXPECT_FALSE(glb.TryGetAccessor(1, bufferView, componentType));
  EXPECT_TRUE(glb.TryGetAccessor(2, bufferView, componentType));
  EXPECT_EQ(componentType, 5126);  // the low 16 bits of 70662
  EXPECT_FALSE(glb.TryGetAccessor(3, bufferView, componentType));
  EXPECT_FALSE(glb.TryGetAccessor(-1, bufferView, componentType));

  std::uint16_t mag = 0, min = 0, s = 0, t = 0;
  EXPECT_TRUE(glb.TryGetSampler(0, mag, min, s, t));
  EXPECT_EQ(std::vector<int>({mag, min, s, t}), std::vector<int>({9728, 9987, 33071, 33648}));
  EXPECT_FALSE(glb.TryGetSampler(1, mag, min, s, t));

  // The old texts show what a look-up does with absent members. Image 0 has no name of its own and
  // takes the one under "extra"; its missing MIME type comes back empty instead of keeping "old",
  // and is no reason to fail.
  std::string name = "old", mimeType = "old";
  EXPECT_TRUE(glb.TryGetImage(0, name, mimeType, bufferView));
  EXPECT_EQ(name, "a");
  EXPECT_EQ(mimeType, "");
  EXPECT_EQ(bufferView, 3);
  EXPECT_FALSE(glb.TryGetImage(1, name, mimeType, bufferView));
  EXPECT_TRUE(glb.TryGetImage(2, name, mimeType, bufferView));
  EXPECT_EQ(name, "c");
  EXPECT_EQ(mimeType, "image/png");
  EXPECT_EQ(bufferView, 4);

  std::int32_t sampler = -1, source = -1;
  EXPECT_TRUE(glb.TryGetTexture(0, sampler, source));
  EXPECT_FALSE(glb.TryGetTexture(1, sampler, source));  // no "sampler"
  EXPECT_FALSE(glb.TryGetTexture(2, sampler, source));
  EXPECT_TRUE(glb.GetTextureBytes(1).empty());

  EXPECT_EQ(glb.NodeCount(), 2);
  EXPECT_EQ(glb.GetNodeName(0), "root");
  // A node that exists but has no name is a fault of the document and gives an EJSONException; an
  // index outside the table gives the general class checked below.
  EXPECT_THROW(glb.GetNodeName(1), EJSONException);
  TGlb empty;
  EXPECT_EQ(empty.NodeCount(), 0);
  const std::pair<const TGlb*, std::int32_t> outOfRange[] = {{&glb, -1}, {&glb, 2}, {&empty, 0}};
  for (const auto& [container, index] : outOfRange) {
    SCOPED_TRACE(index);
    try {
      container->GetNodeName(index);
      FAIL();
    } catch (const Exception& e) {
      EXPECT_EQ(typeid(e), typeid(Exception));  // the general class
      EXPECT_EQ(e.Kind(), TErrorKind::IndexOutOfRange);
      EXPECT_EQ(std::string(e.what()), "範囲外のインデックスです (" + std::to_string(index) + ")");
      EXPECT_EQ(e.Facts().Value, std::to_string(index));
    }
  }
}

// A container with three PNG textures: 0 and 1 share image 0, texture 2 uses image 1.
void AddSharedImages(TGlb& glb) {
  glb.AddTexture("first", Picture(2, 2, 10));
  glb.AddTexture("second", Picture(2, 2, 20));
  // Both indices are 0, so this third texture shares sampler 0 and image 0 with the first and adds
  // no image or block: three textures stand on two blocks.
  glb.AddTexture(0, 0);
}

TEST(Textures, ReplaceTextureSwapsTheBlockOfTheImage) {
  TGlb glb;
  AddSharedImages(glb);
  const std::string before = glb.Json().ToString();
  const TPngImage replacement = Picture(5, 3, 99);
  glb.ReplaceTexture(2, replacement);
  // Texture 2 and texture 0 use the same image: both show the new picture.
  Bytes expected = Encoding(replacement);
  expected.resize(8192, 0);
  EXPECT_EQ(Block(glb, 0), expected);
  EXPECT_EQ(glb.GetTextureBytes(0), glb.GetTextureBytes(2));
  std::unique_ptr<TGraphic> decoded;
  ASSERT_TRUE(glb.TryGetTexture(0, decoded));
  EXPECT_EQ(decoded->Width(), 5u);
  EXPECT_EQ(decoded->ToRGBA8(), replacement.ToRGBA8());
  // Same MIME type: the document is untouched, numbers included (the save sets them).
  EXPECT_EQ(glb.Json().ToString(), before);
}

TEST(Textures, ReplaceTextureKeepsTheMimeTypeInLine) {
  struct Case {
    const char* Image;
    bool Jpeg;
    const char* After;
  };
  // The stored MIME type ends in lower case, so IMAGE/PNG is rewritten even when the new picture
  // is a PNG too. A member that exists is changed where it stands; a missing one is appended after
  // the others.
  const Case cases[] = {
      {R"({"name":"i","bufferView":0,"mimeType":"image/png"})", true,
       R"({"name":"i","bufferView":0,"mimeType":"image\/jpeg"})"},
      {R"({"name":"i","bufferView":0,"mimeType":"IMAGE/PNG"})", false,
       R"({"name":"i","bufferView":0,"mimeType":"image\/png"})"},
      {R"({"mimeType":"image/png","bufferView":0})", false,
       R"({"mimeType":"image\/png","bufferView":0})"},
      {R"({"bufferView":0,"name":"i"})", false,
       R"({"bufferView":0,"name":"i","mimeType":"image\/png"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Image);
    TGlb glb;
    // This block makes buffer view 0 exist, which the hand-written image names; without it there
    // would be nothing to replace and the MIME type would stay as it was. Texture 0, added below,
    // points at image 0.
    glb.AddBufferView(TBytes(4, 0));
    AddValue(glb.Json(), "images", ParseJSONValue(std::string("[") + c.Image + "]"));
    glb.AddTexture(0, 0);
    if (c.Jpeg)
      glb.ReplaceTexture(0, Jpeg());
    else
      glb.ReplaceTexture(0, Picture(1, 1, 1));
    EXPECT_EQ(glb.Json().FindValue("images")->AsArray()->Items(0).ToString(), c.After);
  }
}

TEST(Textures, ReplaceTextureWithNothingToReplace) {
  TGlb glb;
  glb.SetJson(Document(R"({"images":[{"bufferView":5,"mimeType":"image/png"},
    {"bufferView":-1,"mimeType":"image/png"}],
    "textures":[{"sampler":0,"source":0},{"sampler":0,"source":1},{"sampler":0,"source":9},{"source":0}]})"));
  glb.AddBufferView(TBytes(4, 7));
  const std::string before = glb.Json().ToString();
  // Each index breaks the chain at another link: 0 names a view without a block, 1 a negative
  // view, 2 an image past the table, 3 has no sampler, and 4 and -1 are no textures at all. None
  // of this is an error, so the calls return without effect.
  for (std::int32_t index : {0, 1, 2, 3, 4, -1}) {
    SCOPED_TRACE(index);
    glb.ReplaceTexture(index, Picture(1, 1, 1));
    EXPECT_EQ(glb.Json().ToString(), before);
    EXPECT_EQ(Block(glb, 0), Bytes(4, 7));
    std::unique_ptr<TGraphic> decoded;
    EXPECT_FALSE(glb.TryGetTexture(index, decoded));
    EXPECT_TRUE(glb.GetTextureBytes(index).empty());
  }
  // The class is checked before the index: a picture that cannot be stored always throws.
  try {
    glb.ReplaceTexture(42, Bitmap());
    FAIL();
  } catch (const EInvalidImageTypeException& e) {
    EXPECT_STREQ(e.what(), "格納できない画像クラスです (TBitmap)");
    EXPECT_EQ(e.Kind(), TErrorKind::UnsupportedPicture);
    EXPECT_EQ(e.Facts().Value, "TBitmap");
  }
}

TEST(Textures, PicturesThatCannotBeStoredChangeNothing) {
  TGlb glb;
  AddSharedImages(glb);
  const std::string before = glb.Json().ToString();
  EXPECT_THROW(glb.AddTexture("x", Bitmap()), EInvalidImageTypeException);
  // This picture fails while it is being encoded, and the comparisons below hold only if the
  // encoding is finished before a table or a block changes.
  EXPECT_THROW(glb.AddTexture("x", BrokenPng()), EPictureError);
  EXPECT_THROW(glb.ReplaceTexture(0, BrokenPng()), EPictureError);
  EXPECT_EQ(glb.Json().ToString(), before);
  EXPECT_EQ(glb.BufferViewCount(), 2u);
}

// An addition that touches four tables checks all four before it changes any.
TEST(Textures, AddTextureIsAllOrNothing) {
  // Each round spoils another table. A fault in "textures", the last one in the chain, would leave
  // a sampler, a view and an image behind if the tables were checked one by one while adding.
  for (const char* table : {"samplers", "bufferViews", "images", "textures"}) {
    SCOPED_TRACE(table);
    TGlb glb;
    AddSharedImages(glb);
    glb.Json().ReplaceValue(table, std::make_unique<TJSONString>(std::string("not a table")));
    const std::string before = glb.Json().ToString();
    // Blocks are kept outside the JSON, so the text alone would not show a block left over from a
    // failed addition.
    const std::size_t blocks = glb.BufferViewCount();
    try {
      glb.AddTexture("new", Picture(4, 4, 1));
      ADD_FAILURE() << "added";
    } catch (const EJSONException& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("The glTF table \"") + table + "\" is not a JSON array");
      EXPECT_EQ(e.Kind(), TErrorKind::InvalidDocument);
      EXPECT_EQ(e.Facts().Field, table);
    }
    EXPECT_EQ(glb.Json().ToString(), before);
    EXPECT_EQ(glb.BufferViewCount(), blocks);
  }
}

TEST(Textures, TryGetTextureDecodesByMimeType) {
  TGlb glb;
  glb.AddTexture("png", Picture(4, 4, 50));
  glb.AddTexture("jpeg", Jpeg());
  std::unique_ptr<TGraphic> decoded;
  ASSERT_TRUE(glb.TryGetTexture(0, decoded));
  EXPECT_EQ(decoded->ClassName(), "TPngImage");
  ASSERT_TRUE(glb.TryGetTexture(1, decoded));
  EXPECT_EQ(decoded->ClassName(), "TJPEGImage");

  // Upper-case MIME types decode the same way.
  SetValue(*glb.Json().FindValue("images")->AsArray()->Items(0).AsObject(), "mimeType",
           std::string_view("Image/PNG"));
  EXPECT_TRUE(glb.TryGetTexture(0, decoded));

  // JPEG bytes under "image/png" do not decode: false, no error.
  SetValue(*glb.Json().FindValue("images")->AsArray()->Items(1).AsObject(), "mimeType",
           std::string_view("image/png"));
  // decoded still holds the picture from before, so it is cleared to let the null check below show
  // that a failed decode sets no picture.
  decoded.reset();
  EXPECT_FALSE(glb.TryGetTexture(1, decoded));
  EXPECT_EQ(decoded, nullptr);

  // Any other MIME type, or none, throws.
  for (const char* mimeType : {"image/gif", ""}) {
    SetValue(*glb.Json().FindValue("images")->AsArray()->Items(1).AsObject(), "mimeType",
             std::string_view(mimeType));
    try {
      glb.TryGetTexture(1, decoded);
      FAIL();
    } catch (const EInvalidImageTypeException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("未対応のMIMEタイプです (") + mimeType + ")");
      EXPECT_EQ(e.Kind(), TErrorKind::UnsupportedPicture);
      EXPECT_EQ(e.Facts().Value, mimeType);
    }
  }
}

TEST(Textures, DamagedPngTextureGivesNoPicture) {
  struct OpenGlb : TGlb {
    // Returns the stored blocks by reference, so that the test can alter a byte in place and not
    // in a copy.
    std::vector<TBytes>& Blocks() { return FBufferViews; }
  } glb;
  glb.AddTexture("png", Picture(16, 16, 50));
  // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk, so the next chunk begins at
  // byte 33: four bytes of length, then its type in bytes 37 to 40. Flipping byte 40 spoils that
  // type, while the MIME type still says PNG.
  glb.Blocks()[0][40] ^= 0xFF;
  std::unique_ptr<TGraphic> decoded;
  EXPECT_FALSE(glb.TryGetTexture(0, decoded));
  EXPECT_EQ(decoded, nullptr);
}

TEST(Textures, TexturesSurviveASaveAndALoad) {
  TGlb glb;
  const TPngImage front = Picture(300, 200, 10), back = Picture(7, 900, 240);
  glb.AddTexture("front", front);
  glb.AddTexture("back", back);
  TMemoryStream stream;
  glb.SaveToStream(stream);
  TGlb loaded;
  TSpanStream input(stream.Bytes());
  loaded.LoadFromStream(input);
  for (std::int32_t i = 0; i < 2; ++i) {
    std::unique_ptr<TGraphic> decoded;
    ASSERT_TRUE(loaded.TryGetTexture(i, decoded));
    EXPECT_EQ(decoded->ToRGBA8(), (i == 0 ? front : back).ToRGBA8());
    EXPECT_EQ(loaded.GetTextureBytes(i), glb.GetTextureBytes(i));
  }
}

// A view of another buffer, or of a buffer 0 that is a file of its own, is cut out of the BIN
// chunk all the same: its block holds the BIN chunk's bytes at its offset, here a picture that
// decodes. No image operation passes them off as the image's.
TEST(Textures, ImagesOutsideTheBinChunkAreRefused) {
  const Bytes png = Encoding(Picture(3, 2, 77));
  const std::string length = std::to_string(png.size());
  // Neither view gives a byteOffset, so both start at 0 and span the whole BIN chunk. Each block
  // then holds a complete picture, and only the buffer a view names can be the reason for a
  // refusal.
  const std::string views = R"("bufferViews":[{"buffer":0,"byteLength":)" + length +
                            R"(},{"buffer":1,"byteLength":)" + length + "}],";
  const std::string images = R"("images":[{"bufferView":0,"mimeType":"image/png"},)"
                             R"({"bufferView":1,"mimeType":"image/png"}],)"
                             R"("textures":[{"sampler":0,"source":0},{"sampler":0,"source":1}]})";
  struct Case {
    const char* Name;
    std::string Buffers;
    std::int32_t Image;  // the image refused; the other one reads
    std::string Message;
    std::string Field, Value;
  };
  const Case cases[] = {
      {"another buffer",
       R"({"buffers":[{"byteLength":)" + length + R"(},{"byteLength":)" + length +
           R"(,"uri":"more.bin"}],)",
       1,
       "Cannot read image 1: buffer view 1 names buffer 1, whose bytes are not in the GLB's BIN "
       "chunk",
       "buffer", "1"},
      {"buffer 0 a file", R"({"buffers":[{"byteLength":)" + length + R"(,"uri":"data.bin"}],)", 0,
       "Cannot read image 0: buffer 0 is the file \"data.bin\", not the GLB's BIN chunk", "uri",
       "data.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::GlbBuilder builder;
    builder.Json = c.Buffers + views + images;
    builder.Bin = png;
    TGlb glb;
    const Bytes file = builder.Build();
    TSpanStream stream(file);
    glb.LoadFromStream(stream);
    ASSERT_EQ(Block(glb, 1), png);  // the load cut the view out of the BIN chunk

    // Runs one operation and checks the whole error. All four operations must give the same
    // message, field and value, since a case holds only one of each.
    const auto refused = [&](const char* operation, const std::function<void()>& call) {
      SCOPED_TRACE(operation);
      try {
        call();
        ADD_FAILURE() << "not refused";
      } catch (const Exception& e) {
        EXPECT_EQ(typeid(e), typeid(Exception));
        EXPECT_EQ(e.Kind(), TErrorKind::InvalidDocument);
        EXPECT_EQ(std::string(e.what()), c.Message);
        EXPECT_EQ(e.Facts().Field, c.Field);
        EXPECT_EQ(e.Facts().Value, c.Value);
      }
    };
    std::unique_ptr<TGraphic> picture;
    TPictureHeader header;
    refused("GetTextureBytes", [&] { glb.GetTextureBytes(c.Image); });
    refused("TryGetTexture", [&] { glb.TryGetTexture(c.Image, picture); });
    refused("TryGetImageGraphic", [&] { glb.TryGetImageGraphic(c.Image, picture); });
    refused("TryGetImageHeader", [&] { glb.TryGetImageHeader(c.Image, header); });
    EXPECT_EQ(picture, nullptr);

    // Image 0 of buffer 0 reads when buffer 0 is the BIN chunk.
    if (c.Image == 1) {
      EXPECT_EQ(glb.GetTextureBytes(0), TBytes(png.begin(), png.end()));
      ASSERT_TRUE(glb.TryGetTexture(0, picture));
      EXPECT_EQ(picture->Width(), 3u);
      ASSERT_TRUE(glb.TryGetImageHeader(0, header));
      EXPECT_EQ(header.Height, 2u);
    }
    // An image whose view has no block stays a missing one.
    SetValue(*glb.TableEntry("images", c.Image), "bufferView", 5);
    // Only the view number has changed, yet the calls that threw before now return false or empty
    // bytes: the refusal is for views that exist.
    EXPECT_FALSE(glb.TryGetTexture(c.Image, picture));
    EXPECT_FALSE(glb.TryGetImageHeader(c.Image, header));
    EXPECT_TRUE(glb.GetTextureBytes(c.Image).empty());
  }
}

}  // namespace
}  // namespace slabling
