// The page's words in Japanese and English, chosen by the browser's language, and the wording of
// the library's errors from their kind and facts (the desktop window words the same errors the
// same way). The meta fields' English labels come from the desktop's translation
// (labels-en.json, made from it when the page is built).

export const language = (navigator.languages?.[0] ?? navigator.language ?? 'en')
  .toLowerCase().startsWith('ja') ? 'ja' : 'en';

const words = {
  ja: {
    title: 'Slabling — 平面の絵から VRM アバター',
    privacy: 'この画面は何も送信しません。画像はこのコンピューターの中だけで VRM ファイルになります (外部への通信はありません)。',
    front: '正面', back: '裏面',
    choose: 'クリックして PNG か JPEG を選ぶか、ここにドロップ',
    clear: '消す',
    eyes: '目の高さ',
    format: '形式', fit: '画像の合わせ方', stretch: '引き伸ばす', contain: '縦横比を保つ',
    thumbnail: 'サムネイル', thumbDefault: '形式の標準', thumbAuto: '正面の画像から', thumbNone: 'なし',
    thumbPicture: '画像を選ぶ…',
    backMirror: '裏面がないときは正面を左右反転して見せる',
    textureSize: 'テクスチャの大きさ', textureDefault: '形式の標準', textureNone: '制限なし',
    details: 'アバターの情報', expressions: '表情',
    blink: '目を閉じた絵', mouth: '口を開けた絵',
    expressionHint: '正面の画像と同じ大きさで、目や口だけを描き替えた画像',
    preview: 'プレビュー', previewMouth: '口を開ける',
    export: 'VRMを出力', exporting: '出力中…',
    step_front: '正面の画像を読んでいます', step_back: '裏面の画像を読んでいます',
    step_write: 'ファイルを書いています', step_done: 'できました',
    saved: '%1 を保存しました (%2)。',
    starting: '読み込んでいます…',
    restarted: '処理が止まったため、やり直せるように準備し直しました。',
    pictureOf: '%1: %2',
    refused: '%1 は使えません: %2。',
    exportFailed: '出力できませんでした: %1。',
    notDefault: '(変更なし)',
    version: 'バージョン %1',
    previewFailed: 'プレビューを作れません: %1。',
    noLibrary: 'Slabling の処理をこのブラウザーで読み込めませんでした。WebAssembly (SIMD) の動く新しい Chrome、Edge、Firefox、Safari (16.4 以降) で開いてください。',
  },
  en: {
    title: 'Slabling — a VRM avatar from flat pictures',
    privacy: 'This page sends nothing anywhere: your pictures become a VRM file on this computer only (no requests leave it).',
    front: 'Front', back: 'Back',
    choose: 'Click to choose a PNG or JPEG, or drop one here',
    clear: 'Clear',
    eyes: 'Eye height',
    format: 'Format', fit: 'Fit', stretch: 'Stretch', contain: 'Keep proportions',
    thumbnail: 'Thumbnail', thumbDefault: 'The format’s default', thumbAuto: 'From the front picture',
    thumbNone: 'None', thumbPicture: 'Choose a picture…',
    backMirror: 'Without a back picture, show the front mirrored',
    textureSize: 'Texture size', textureDefault: 'The format’s default', textureNone: 'No limit',
    details: 'Avatar details', expressions: 'Expressions',
    blink: 'Eyes closed', mouth: 'Mouth open',
    expressionHint: 'The front picture, the same size, with only the eyes or the mouth redrawn',
    preview: 'Preview', previewMouth: 'Open the mouth',
    export: 'Export VRM', exporting: 'Exporting…',
    step_front: 'Reading the front picture', step_back: 'Reading the back picture',
    step_write: 'Writing the file', step_done: 'Done',
    saved: 'Saved %1 (%2).',
    starting: 'Loading…',
    restarted: 'The work stopped; the page is ready to try again.',
    pictureOf: '%1: %2',
    refused: '%1 cannot be used: %2.',
    exportFailed: 'The avatar could not be exported: %1.',
    notDefault: '(unchanged)',
    version: 'version %1',
    previewFailed: 'No preview: %1.',
    noLibrary: 'Slabling’s library could not be loaded in this browser. Open the page in a recent Chrome, Edge, Firefox or Safari (16.4 or later), which run WebAssembly with SIMD.',
  },
};

// The library's error messages, worded by kind.
const errors = {
  ja: {
    OutOfMemory: () => 'メモリーが足りません',
    Truncated: () => 'ファイルが途中で終わっています',
    NotAPicture: () => 'PNG でも JPEG でもありません',
    DamagedPicture: () => '画像が壊れていて読めません',
    PictureTooLarge: (e) => `${e.width} x ${e.height} ピクセルの画像は大きすぎます (上限 ${e.limit})`,
    PictureFileTooLarge: (e) => `ファイルが大きすぎます (${e.amount} バイト、上限 ${e.limit} バイト)`,
    PictureSizeMismatch: (e) => `大きさが ${e.width} x ${e.height} ピクセルで、正面の画像 (${e.value}) と違います`,
    ExpressionSameAsFront: () => '正面の画像と同じです。目を閉じた、または口を開けたところを描いた画像を選んでください',
    ThumbnailNotSquare: (e) => `VRM 1.0 のサムネイルは正方形でなければなりません (この画像は ${e.width} x ${e.height} ピクセル)`,
    ThumbnailMissing: () => 'サムネイルの画像がありません',
    General: () => 'わからないエラーです',
  },
  en: {
    OutOfMemory: () => 'out of memory',
    Truncated: () => 'the file ends early',
    NotAPicture: () => 'neither a PNG nor a JPEG file',
    DamagedPicture: () => 'the picture is damaged',
    PictureTooLarge: (e) => `a picture of ${e.width} x ${e.height} pixels is too large (the limit is ${e.limit})`,
    PictureFileTooLarge: (e) => `the file is too large (${e.amount} bytes; the limit is ${e.limit})`,
    PictureSizeMismatch: (e) => `it is ${e.width} x ${e.height} pixels, not the size of the front picture (${e.value})`,
    ExpressionSameAsFront: () => 'it is the same as the front picture; choose one drawn with the eyes closed or the mouth open',
    ThumbnailNotSquare: (e) => `a VRM 1.0 thumbnail must be square (this picture is ${e.width} x ${e.height} pixels)`,
    ThumbnailMissing: () => 'no thumbnail picture was given',
    General: () => 'unknown error',
  },
};

// The meta problems, with the fields' labels (label(key) gives one in the page's language).
const metaProblems = {
  ja: {
    MetaAuthorMissing: (p, label) => `VRM 1.0 では「${label(p.field)}」を空にできません。`,
    MetaLicenceConflict: (p, label) => `「${label('licenseName')}」の ${p.value} は商用利用を禁じています。VRM 1.0 では「${label(p.field)}」を「許可する」にできません。`,
    MetaNotInFormat: (p, label) => `VRM 1.0 には「${label(p.field)}」を書く場所がありません。空にしてください。`,
    MetaTooLong: (p, label) => `「${label(p.field)}」が長すぎます (${p.value} バイト、上限 4096 バイト)。`,
  },
  en: {
    MetaAuthorMissing: (p, label) => `VRM 1.0 needs “${label(p.field)}”: it cannot be empty.`,
    MetaLicenceConflict: (p, label) => `The ${label('licenseName')} ${p.value} forbids commercial use: VRM 1.0 cannot set “${label(p.field)}” to allowed as well.`,
    MetaNotInFormat: (p, label) => `VRM 1.0 has no place for “${label(p.field)}”: leave it empty.`,
    MetaTooLong: (p, label) => `“${label(p.field)}” is too long (${p.value} bytes; the limit is 4096).`,
  },
};

const warnings = {
  ja: {
    NothingToShow: () => '正面も裏面も透明です。このアバターは何も見せません。画像を指定してください。',
    BlankThumbnail: () => 'サムネイルが透明です。アプリでは空の画像として表示されます。',
    LargeOverlay: (w) => `表情の画像が正面の画像と広い範囲で違います。その範囲をもう一度テクスチャとして持つため、ファイルが大きくなります: ${w.message}`,
    FileBytes: (w) => `ファイルは ${w.size} になり、アプリの上限 ${w.over} を超えます。「テクスチャの大きさ」で小さくしてください。`,
    TextureSide: (w) => `テクスチャ ${w.texture} は一辺 ${w.amount} ピクセルで、アプリの上限 ${w.over} を超えます。「テクスチャの大きさ」で 2048 を選んでください。`,
    AppLimit: (w) => `アプリの上限 ${w.over} を超えます: ${w.amount}`,
  },
  en: {
    NothingToShow: () => 'Both the front and the back are transparent: this avatar shows nothing. Choose a picture.',
    BlankThumbnail: () => 'The thumbnail is transparent: apps will show an empty picture.',
    LargeOverlay: (w) => `An expression picture differs from the front picture over a large area; the avatar stores that area again, which makes the file larger: ${w.message}`,
    FileBytes: (w) => `The file will be ${w.size}, over the apps’ limits of ${w.over}. Choose a smaller texture size.`,
    TextureSide: (w) => `Texture ${w.texture} is ${w.amount} pixels on a side, over the apps’ limits of ${w.over}. Choose 2048 as the texture size.`,
    AppLimit: (w) => `Over the apps’ limits of ${w.over}: ${w.amount}`,
  },
};

// A word of the page, with %1, %2 ... replaced by the arguments.
export function t(key, ...args) {
  let text = words[language][key] ?? words.en[key] ?? key;
  args.forEach((arg, i) => { text = text.replaceAll(`%${i + 1}`, String(arg)); });
  return text;
}

// An error from the library ({kind, message, width, ...}) in the page's language; the
// library's own (English) message where the kind has no wording here.
export function errorText(error) {
  const word = errors[language][error.kind];
  if (word) return word(error);
  return language === 'en' || !error.message ? error.message || errors[language].General()
    : errors.ja.General() + ` (${error.message})`;
}

export function metaProblemText(problem, label) {
  const word = metaProblems[language][problem.kind];
  return word ? word(problem, label) : `${label(problem.field)}: ${problem.message}`;
}

// VRM 0.x writes a non-commercial licence beside allowed commercial use, with this warning.
export function licenceConflictText(licence, label) {
  return language === 'ja'
    ? `「${label('licenseName')}」の ${licence} は商用利用を禁じていますが、「${label('commercialUssageName')}」は「許可する」です。このまま書き込みます。`
    : `The ${label('licenseName')} ${licence} forbids commercial use, but “${label('commercialUssageName')}” allows it. It will be written as it is.`;
}

export function warningText(warning) {
  const word = warnings[language][warning.kind];
  return word ? word(warning) : warning.message;
}
