// The page's words, and its language. The library's sentences (refusals, warnings, limits, the
// details' labels) come from the library as wordings of its catalogue, which render() puts in
// the page's language with the catalogue's copy made from the desktop program's translations
// when the page is built (words.json); the page's own words are the table below, one row a
// language, English standing in for a language that has no row.

let catalogue = { languages: [{ code: 'ja' }, { code: 'en' }], catalogues: {} };

// The language the user chose beside the automatic choice: a setting of this browser, kept in
// its local storage (nothing else of the page's is).
const kSetting = 'slabling-language';
function chosen() {
  try {
    return localStorage.getItem(kSetting) ?? '';
  } catch {
    return '';  // storage refused: the automatic choice
  }
}

// The first of the browser's languages the catalogue has, else English.
function automaticLanguage(languages) {
  const codes = languages.map((l) => l.code);
  for (const wanted of navigator.languages ?? [navigator.language ?? '']) {
    const code = String(wanted).toLowerCase();
    const found = codes.find((c) => code === c || code.startsWith(`${c}-`));
    if (found) return found;
  }
  return codes.includes('en') ? 'en' : codes[0];
}
function chooseLanguage(languages) {
  const setting = chosen();
  return languages.some((l) => l.code === setting) ? setting : automaticLanguage(languages);
}

export let language = chooseLanguage(catalogue.languages);

// Takes the catalogue's copy (words.json); the page's language is chosen among its languages.
export function useCatalogue(loaded) {
  if (loaded?.languages?.length) catalogue = loaded;
  language = chooseLanguage(catalogue.languages);
}

// The languages the user can choose: [{code, name}], each named in itself, and the automatic
// choice ('' ) first with the language it picks; `setting` is what is chosen now.
export function languageChoices() {
  const choices = catalogue.languages.map((l) => ({ code: l.code, name: words[l.code]?.languageName ?? l.code }));
  const automatic = choices.find((c) => c.code === automaticLanguage(catalogue.languages));
  return { setting: choices.some((c) => c.code === chosen()) ? chosen() : '',
    choices: [{ code: '', name: t('languageAuto', automatic?.name ?? '') }, ...choices] };
}

// Chooses the page's language ('' : the automatic choice) and keeps the choice.
export function chooseLanguageSetting(code) {
  try {
    if (code) localStorage.setItem(kSetting, code); else localStorage.removeItem(kSetting);
  } catch {
    // storage refused: the choice holds for this visit
  }
  language = catalogue.languages.some((l) => l.code === code) ? code : automaticLanguage(catalogue.languages);
}

const words = {
  ja: {
    title: 'Slabling — 平面の絵から VRM アバター',
    privacy: 'この画面は何も送信しません。画像はこのコンピューターの中だけで VRM ファイルになります (外部への通信はありません)。',
    front: '正面', back: '裏面',
    choose: 'クリックして PNG、JPEG、WebP を選ぶか、ドロップか貼り付け',
    chooseTouch: 'タップして PNG、JPEG、WebP を選ぶ',
    chooseShort: 'クリックかドロップ', chooseShortTouch: 'タップして選ぶ',
    frontPicture: '正面の画像', backPicture: '裏面の画像',
    clear: '消す', clearWhat: '「%1」を消す',
    pictures: '画像', options: '書き出しの設定',
    language: '言語', languageName: '日本語', languageAuto: '自動 (%1)',
    previewAlt: 'プレビュー: 書き出されるアバター。正面 %1、裏面 %2、目の高さ %3',
    previewNone: 'なし', previewMirrored: '正面を左右反転',
    previewHowMouse: 'ドラッグで回転、ホイールで拡大縮小。',
    previewHowTouch: '2 本指か長押しのまま動かすと回転します。1 本指のスワイプはページをスクロールします。',
    limitsHeading: 'このファイルは、いくつかのアプリの上限を超えます。保存する前に選んでください:',
    saveAnyway: 'このまま保存',
    step_store: '画像をテクスチャにしています', step_expression: '表情の画像を重ねています',
    eyes: '目の高さ',
    format: '形式', fit: '画像の合わせ方', stretch: '引き伸ばす', contain: '縦横比を保つ',
    thumbnail: 'サムネイル', thumbDefault: '形式の標準', thumbAuto: '正面の画像から', thumbNone: 'なし',
    thumbPicture: '画像を選ぶ…',
    backMirror: '裏面がないときは正面を左右反転して見せる',
    motion: '動き', still: '静止', follow: '体に合わせて動く', sway: '揺れ',
    motionNote: '「体に合わせて動く」では、頭や体の動きに絵がついていきます (VRM 1.0 の標準)。「揺れ」では、絵の上の方が少し遅れてついてきます。',
    moreExpressions: 'ほかの表情 (%1)', fewerExpressions: 'ほかの表情をたたむ',
    textureSize: '画像の大きさ', textureDefault: '形式の標準', textureNone: '制限なし',
    details: 'アバターの情報', expressions: '表情',
    expressionHint: '正面の画像と同じ大きさで、目や口、表情だけを描き替えた画像',
    preview: 'プレビュー',
    export: 'VRMを出力', exporting: '出力中…',
    step_front: '正面の画像を読んでいます', step_back: '裏面の画像を読んでいます',
    step_write: 'ファイルを書いています', step_done: 'できました',
    saved: '%1 を保存しました (%2)。',
    starting: '読み込んでいます…',
    restarted: '処理が止まったため、やり直せるように準備し直しました。',
    workStopped: '処理が止まりました',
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
    choose: 'Click to choose a PNG, JPEG or WebP picture, or drop or paste one',
    chooseTouch: 'Tap to choose a PNG, JPEG or WebP picture',
    chooseShort: 'Click or drop', chooseShortTouch: 'Tap to choose',
    frontPicture: 'Front picture', backPicture: 'Back picture',
    clear: 'Clear', clearWhat: 'Clear “%1”',
    pictures: 'Pictures', options: 'Export options',
    language: 'Language', languageName: 'English', languageAuto: 'Automatic (%1)',
    previewAlt: 'Preview of the avatar as it will be exported: front %1, back %2, eyes at %3',
    previewNone: 'none', previewMirrored: 'the front mirrored',
    previewHowMouse: 'Drag to turn it, use the wheel to come closer.',
    previewHowTouch: 'Turn it with two fingers, or press and hold, then move. A one-finger swipe scrolls the page.',
    limitsHeading: 'This file is over some apps’ limits. Choose before it is saved:',
    saveAnyway: 'Save anyway',
    step_store: 'Storing the pictures as textures', step_expression: 'Laying the expression pictures over the front',
    eyes: 'Eye height',
    format: 'Format', fit: 'Fit', stretch: 'Stretch', contain: 'Keep proportions',
    thumbnail: 'Thumbnail', thumbDefault: 'The format’s default', thumbAuto: 'From the front picture',
    thumbNone: 'None', thumbPicture: 'Choose a picture…',
    backMirror: 'Without a back picture, show the front mirrored',
    motion: 'Motion', still: 'Still', follow: 'Follows the body', sway: 'Sway',
    motionNote: '“Follows the body”: the picture moves with the head and the body (the default for VRM 1.0). “Sway”: the top of the picture trails a little behind.',
    moreExpressions: 'More expressions (%1)', fewerExpressions: 'Fold the other expressions away',
    textureSize: 'Picture size', textureDefault: 'The format’s default', textureNone: 'No limit',
    details: 'Avatar details', expressions: 'Expressions',
    expressionHint: 'The front picture, the same size, with only the eyes, the mouth or the face redrawn',
    preview: 'Preview',
    export: 'Export VRM', exporting: 'Exporting…',
    step_front: 'Reading the front picture', step_back: 'Reading the back picture',
    step_write: 'Writing the file', step_done: 'Done',
    saved: 'Saved %1 (%2).',
    starting: 'Loading…',
    restarted: 'The work stopped; the page is ready to try again.',
    workStopped: 'the work stopped',
    refused: '%1 cannot be used: %2.',
    exportFailed: 'The avatar could not be exported: %1.',
    notDefault: '(unchanged)',
    version: 'version %1',
    previewFailed: 'No preview: %1.',
    noLibrary: 'Slabling’s library could not be loaded in this browser. Open the page in a recent Chrome, Edge, Firefox or Safari (16.4 or later), which run WebAssembly with SIMD.',
  },
};

// A word of the page, with %1, %2 ... replaced by the arguments.
export function t(key, ...args) {
  let text = words[language]?.[key] ?? words.en[key] ?? key;
  args.forEach((arg, i) => { text = text.replaceAll(`%${i + 1}`, String(arg)); });
  return text;
}

// A sentence of the library's catalogue ({context, text, args}) in the page's language: each
// entry translated (Japanese is the source text itself), then %1, %2, ... replaced by the
// arguments, rendered the same way, as the library renders them (RenderWording).
export function render(wording) {
  if (!wording) return '';
  if (!wording.context) return wording.text;
  const own = catalogue.catalogues[language]?.[`${wording.context}\u0004${wording.text}`];
  const text = own ?? wording.text;
  const args = wording.args ?? [];
  return text.replace(/%([1-9][0-9]?)/g, (whole, digits) => {
    let n = Number(digits);
    if (digits.length === 2 && n > args.length) {
      // %1 followed by a digit, as in "%10" with one argument: the digit is text.
      n = Number(digits[0]);
      return n <= args.length ? render(args[n - 1]) + digits[1] : whole;
    }
    return n <= args.length ? render(args[n - 1]) : whole;
  });
}

// An error from the library ({kind, message, wording}) in the page's language.
export function errorText(error) {
  if (error?.wording) return render(error.wording);
  return error?.message || t('workStopped');
}
