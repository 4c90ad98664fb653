<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>slabling::TAboutDialog</name>
    <message>
        <location filename="../UDialogs.cpp" line="163"/>
        <source>Slablingについて</source>
        <translation>About Slabling</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="165"/>
        <source>&lt;p&gt;&lt;b&gt;Slabling %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;2枚の画像から、着られる3DアバターのVRMファイルを作ります。&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Slabling %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Makes a wearable 3D avatar, a VRM file, of two pictures.&lt;/p&gt;</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="171"/>
        <source>プロジェクトのページ: %1</source>
        <translation>The project&apos;s page: %1</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="178"/>
        <source>中に入っているライブラリーとそのライセンス。選ぶと全文が読めます(&amp;L):</source>
        <translation>The &amp;libraries inside and their licences (choose one to read its licence):</translation>
    </message>
</context>
<context>
    <name>slabling::TAvatarDetailsDialog</name>
    <message>
        <location filename="../UAvatarDetails.cpp" line="181"/>
        <source>アバターの詳細</source>
        <translation>Avatar Details</translation>
    </message>
    <message>
        <location filename="../UAvatarDetails.cpp" line="221"/>
        <source>ここで決めた内容は、以後のすべての出力に書き込まれます。</source>
        <translation>What you set here is written into every export from now on.</translation>
    </message>
</context>
<context>
    <name>slabling::TCommandLine</name>
    <message>
        <location filename="../UCommandLine.cpp" line="69"/>
        <source>使い方: slabling [正面の画像 [裏面の画像]]
        slabling --help | --version

2枚の画像から、着られる3DアバターのVRMファイルを作るウィンドウを開きます。
指定した画像 (PNG、JPEG、WebP) は正面と裏面に読み込まれます。

  -h, --help   この説明を表示して終わります
  --version    バージョンを表示して終わります
  --           これより後ろをすべてファイル名として扱います

Qt のオプション (-platform、-style など) も使えます。
コマンドラインで出力するには slabling-cli を使います (slabling-cli --help)。
</source>
        <translation>Usage: slabling [FRONT [BACK]]
       slabling --help | --version

Opens the window that makes a wearable 3D avatar, a VRM file, of two pictures.
The pictures given (PNG, JPEG or WebP) are loaded into the front and the back.

  -h, --help   show this help and exit
  --version    show the version and exit
  --           take every argument after it as a file name

Qt&apos;s own options (-platform, -style, ...) are taken too.
To export from the command line, use slabling-cli (slabling-cli --help).
</translation>
    </message>
    <message>
        <location filename="../UCommandLine.cpp" line="86"/>
        <source>slabling: %1 というオプションはありません
使い方は slabling --help で表示されます。
</source>
        <translation>slabling: there is no option “%1”
Run slabling --help to see the usage.
</translation>
    </message>
</context>
<context>
    <name>slabling::TExportCheckDialog</name>
    <message>
        <location filename="../UExportCheck.cpp" line="12"/>
        <source>出力の前に</source>
        <translation>Before exporting</translation>
    </message>
    <message>
        <location filename="../UExportCheck.cpp" line="14"/>
        <source>ファイル名を決める前に、次のことを確かめてください。</source>
        <translation>Before you choose the file name, please check the following.</translation>
    </message>
    <message>
        <location filename="../UExportCheck.cpp" line="39"/>
        <source>このまま出力...</source>
        <translation>Export Anyway...</translation>
    </message>
    <message>
        <location filename="../UExportCheck.cpp" line="40"/>
        <source>やめる</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location filename="../UExportCheck.cpp" line="56"/>
        <source>アバターの詳細を開く...</source>
        <translation>Open the Avatar’s Details...</translation>
    </message>
    <message>
        <location filename="../UExportCheck.cpp" line="57"/>
        <source>%1 に縮める</source>
        <translation>Shrink to %1</translation>
    </message>
    <message>
        <location filename="../UExportCheck.cpp" line="58"/>
        <source>合わない表情の画像を外す</source>
        <translation>Remove the Expression Pictures That Do Not Fit</translation>
    </message>
</context>
<context>
    <name>slabling::TFirstExportDialog</name>
    <message>
        <location filename="../UDialogs.cpp" line="45"/>
        <source>最初の出力の前に</source>
        <translation>Before the First Export</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="47"/>
        <source>このアバターの名前と作者を決めてください。アプリはこれを表示し、ほかの人が誰のアバターか分かるようにします。あとで「アバター」メニューの「アバターの詳細」で変えられます。</source>
        <translation>Give this avatar a name and its author: apps show them, so that others know whose avatar it is. You can change them later under Avatar &gt; Avatar Details.</translation>
    </message>
</context>
<context>
    <name>slabling::TGuideDialog</name>
    <message>
        <location filename="../UDialogs.cpp" line="224"/>
        <source>Slablingの使い方</source>
        <translation>How to Use Slabling</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="226"/>
        <source>&lt;b&gt;正面の画像&lt;/b&gt;: 左の枠をクリックして画像 (PNG、JPEG、WebP) を選ぶか、画像ファイルをそこへドロップします。</source>
        <translation>&lt;b&gt;The front picture&lt;/b&gt;: click the left panel and choose a picture (PNG, JPEG or WebP), or drop a picture file on it.</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="228"/>
        <source>&lt;b&gt;裏面の画像&lt;/b&gt;: 右の枠に同じようにします。なくてもかまいません。空の裏面は透明で、「アバター」メニューで正面を左右反転して見せることもできます。</source>
        <translation>&lt;b&gt;The back picture&lt;/b&gt;: the same on the right panel. It may stay empty: an empty back is transparent, or shows the front mirrored (a choice in the Avatar menu).</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="230"/>
        <source>&lt;b&gt;視点の高さ&lt;/b&gt;: 2枚の間のスライダーを、絵の目の高さに合わせます。アプリでは、アバターはその高さから見ます。</source>
        <translation>&lt;b&gt;The eye height&lt;/b&gt;: move the slider between the pictures to the height of the eyes in the picture; in apps, the avatar looks out from there.</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="233"/>
        <source>&lt;b&gt;アバターの詳細&lt;/b&gt;: 「アバター」メニューの「アバターの詳細」で、名前、作者、ライセンス、ほかの人に許すことを決めます。VRM 1.0 では作者が要ります。</source>
        <translation>&lt;b&gt;The avatar&apos;s details&lt;/b&gt;: under Avatar &gt; Avatar Details, set its name, its author, its licence and what others may do with it. VRM 1.0 needs an author.</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="236"/>
        <source>&lt;b&gt;表情&lt;/b&gt; (なくてもかまいません): 正面と同じ絵で目を閉じたところ、口を開けたところ、笑った顔などを描いた画像を「表情」の欄に入れると、アバターがまばたきし、話すときに口が動き、表情を変えます。「ほかの表情」でそのほかの欄が開きます。</source>
        <translation>&lt;b&gt;Expressions&lt;/b&gt; (optional): put the front picture drawn with the eyes closed, with the mouth open, or with a feeling or a glance, into the Expressions boxes (“More” shows the others): the avatar then blinks, moves its mouth as you speak and shows its feelings.</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="239"/>
        <source>&lt;b&gt;動き&lt;/b&gt;: 「動き」で「体に合わせて動く」を選ぶと、頭や体の動きに絵がついてきます。「揺れ」で絵の上のほうが少し遅れて揺れます。</source>
        <translation>&lt;b&gt;Motion&lt;/b&gt;: choose “Follows the body” under Motion and the picture moves with your head and body; with Sway its top trails a little behind.</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="241"/>
        <source>&lt;b&gt;出力&lt;/b&gt;: 「VRMを出力」を押し、ファイルの名前とフォルダーを決めます。形式 (VRM 0.x か VRM 1.0) は「出力形式」で選びます。</source>
        <translation>&lt;b&gt;Export&lt;/b&gt;: press “Export VRM” and choose the file&apos;s name and folder. The format (VRM 0.x or VRM 1.0) is chosen under Format.</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="245"/>
        <source>2枚の画像から、VRMに対応したアプリで着られるアバターを作ります。次の順に進めます:</source>
        <translation>Slabling makes an avatar that apps for VRM can wear, of two pictures. The steps:</translation>
    </message>
    <message>
        <location filename="../UDialogs.cpp" line="250"/>
        <source>&lt;b&gt;ファイルの行き先&lt;/b&gt;: VRMファイルは保存のダイアログで選んだフォルダーに書かれます (次の出力もそのフォルダーから始まります)。出力のあと、「フォルダーを開く」でそのフォルダーを開けます。できたファイルは、VRMを読み込めるアプリに読み込んで使います。</source>
        <translation>&lt;b&gt;Where the file goes&lt;/b&gt;: the VRM file is written to the folder you choose in the save dialog (the next export starts there). After the export, “Open the folder” opens it. Load the file into any app that reads VRM.</translation>
    </message>
</context>
<context>
    <name>slabling::TMainWindow</name>
    <message>
        <location filename="../UMainWindow.cpp" line="114"/>
        <source>設定ファイル %1 は通常のファイルではないため、読みも書きもしません</source>
        <translation>The settings file %1 is not a regular file: it is neither read nor written</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="116"/>
        <source>設定の %1 は長すぎるため使いません</source>
        <translation>The setting %1 is too long and is not used</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="122"/>
        <source>読み込んでいます: %1</source>
        <translation>Loading %1</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="140"/>
        <source>正面に読み込みました: %1</source>
        <translation>Front picture loaded: %1</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="140"/>
        <source>裏面に読み込みました: %1</source>
        <translation>Back picture loaded: %1</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="154"/>
        <location filename="../UMainWindow.cpp" line="157"/>
        <source>読み込めません: %1 (%2)</source>
        <translation>Cannot load %1 (%2)</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="166"/>
        <source>正面の画像を消しました</source>
        <translation>Front picture cleared</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="166"/>
        <source>裏面の画像を消しました</source>
        <translation>Back picture cleared</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="172"/>
        <source>正面と裏面の画像を入れ替えました</source>
        <translation>Front and back pictures swapped</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="228"/>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="229"/>
        <source>正面の画像を開く(&amp;O)...</source>
        <translation>&amp;Open Front Picture...</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="231"/>
        <source>裏面の画像を開く(&amp;B)...</source>
        <translation>Open &amp;Back Picture...</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="178"/>
        <source>「%1」と「%2」を入れ替えました</source>
        <translation>Swapped “%1” and “%2”</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="107"/>
        <source>前回の画像を開く</source>
        <translation>Open the Last Pictures</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="238"/>
        <source>ほかの表情の画像(&amp;X)</source>
        <translation>More E&amp;xpression Pictures</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="245"/>
        <source>VRMを出力(&amp;E)...</source>
        <translation>&amp;Export VRM...</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="248"/>
        <source>終了(&amp;Q)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="251"/>
        <source>最近の画像(&amp;R)</source>
        <translation>&amp;Recent Pictures</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="255"/>
        <source>編集(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="256"/>
        <location filename="../UMainWindow.cpp" line="270"/>
        <source>元に戻す(&amp;U)</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="258"/>
        <location filename="../UMainWindow.cpp" line="272"/>
        <source>やり直す(&amp;R)</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="261"/>
        <source>正面の画像を消す(&amp;F)</source>
        <translation>Clear the &amp;Front Picture</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="263"/>
        <source>裏面の画像を消す(&amp;B)</source>
        <translation>Clear the &amp;Back Picture</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="265"/>
        <source>正面と裏面を入れ替える(&amp;S)</source>
        <translation>&amp;Swap Front and Back</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="270"/>
        <source>元に戻す: %1(&amp;U)</source>
        <translation>&amp;Undo %1</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="272"/>
        <source>やり直す: %1(&amp;R)</source>
        <translation>&amp;Redo %1</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="280"/>
        <source>アバター(&amp;A)</source>
        <translation>&amp;Avatar</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="281"/>
        <source>アバターの詳細(&amp;D)...</source>
        <translation>Avatar &amp;Details...</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="282"/>
        <source>出力形式(&amp;F)</source>
        <translation>Output &amp;Format</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="296"/>
        <source>動き(&amp;O)</source>
        <translation>M&amp;otion</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="298"/>
        <source>静止(&amp;S)</source>
        <translation>&amp;Still</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="299"/>
        <source>体に合わせて動く(&amp;B)</source>
        <translation>Follows the &amp;Body</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="312"/>
        <source>揺れ(&amp;W)</source>
        <translation>S&amp;way</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="322"/>
        <source>画像の縦横比を保つ(&amp;K)</source>
        <translation>&amp;Keep the Pictures&apos; Proportions</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="323"/>
        <source>サムネイルを付ける(&amp;T)</source>
        <translation>Add a &amp;Thumbnail</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="324"/>
        <source>裏面が空のとき正面を左右反転して見せる(&amp;M)</source>
        <translation>Show the Front &amp;Mirrored on an Empty Back</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="336"/>
        <source>画像の大きさ(&amp;S)</source>
        <translation>Picture &amp;Size</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="339"/>
        <source>形式に合わせる (VRM 1.0 は 2048)</source>
        <translation>The format&apos;s default (2048 for VRM 1.0)</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="340"/>
        <source>制限しない</source>
        <translation>No limit</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="356"/>
        <source>表示(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="357"/>
        <source>プレビュー(&amp;P)</source>
        <translation>&amp;Preview</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="362"/>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="363"/>
        <source>使い方(&amp;G)...</source>
        <translation>&amp;Guide...</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="365"/>
        <source>Slablingについて(&amp;A)...</source>
        <translation>&amp;About Slabling...</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="415"/>
        <source>静止</source>
        <translation>Still</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="415"/>
        <source>体に合わせて動く</source>
        <translation>Follows the body</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="416"/>
        <source>「体に合わせて動く」では、頭や体の動きに絵がついていきます。VRM 1.0 ではこれが標準で、VRM 0.x の標準は「静止」です。</source>
        <translation>“Follows the body”: the picture moves with the head and the body. This is VRM 1.0’s default; VRM 0.x stands still by default.</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="418"/>
        <source>揺れ</source>
        <translation>Sway</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="419"/>
        <source>頭や体が動くと、絵の上の方が少し遅れてついてきます。</source>
        <translation>When the head or the body moves, the top of the picture trails a little behind.</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="420"/>
        <source>画像の縦横比を保つ</source>
        <translation>Keep the pictures&apos; proportions</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="421"/>
        <source>サムネイルを付ける</source>
        <translation>Add a thumbnail</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="427"/>
        <source>出力形式:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="429"/>
        <source>動き:</source>
        <translation>Motion:</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="534"/>
        <source>プレビューできません: %1</source>
        <translation>No preview: %1</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="550"/>
        <source>正面と裏面の2枚のほかは使いません: %1</source>
        <translation>Only a front and a back picture are taken; not used: %1</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="613"/>
        <source>アバターを作っています...</source>
        <translation>Making the avatar...</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="741"/>
        <source>出力しています: %1</source>
        <translation>Exporting %1</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="811"/>
        <source>まだ出力していない画像があります。出力してから終了しますか?</source>
        <translation>Some pictures have not been exported yet. Export them before quitting?</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="734"/>
        <location filename="../UMainWindow.cpp" line="736"/>
        <source>出力をやめました</source>
        <translation>Export cancelled</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="423"/>
        <source>← おすすめ: 正方形でない画像があります</source>
        <translation>← Recommended: a picture is not square</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="424"/>
        <source>縦横比を保つと、正方形でない画像が引き伸ばされずにそのままの形で出力されます。</source>
        <translation>Kept in proportion, a picture that is not square is exported in its own shape, not stretched.</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="644"/>
        <source>出力しました: %1 (%2)</source>
        <translation>Exported: %1 (%2)</translation>
    </message>
    <message>
        <location filename="../UMainWindow.cpp" line="648"/>
        <source>フォルダーを開く</source>
        <translation>Open the folder</translation>
    </message>
</context>
<context>
    <name>slabling::TMessages</name>
    <message>
        <location filename="../UMessages.cpp" line="19"/>
        <source>「アバター」メニューの「画像の大きさ」</source>
        <translation>Avatar &gt; Picture Size</translation>
    </message>
</context>
<context>
    <name>slabling::TMetaFields</name>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="95"/>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="97"/>
        <source>バージョン</source>
        <translation>Version</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="99"/>
        <source>作者</source>
        <translation>Author</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="101"/>
        <source>連絡先</source>
        <translation>Contact</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="104"/>
        <source>参照元</source>
        <translation>Reference</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="106"/>
        <source>アバターとして使える人</source>
        <translation>Who may perform as the avatar</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="109"/>
        <source>暴力表現</source>
        <translation>Violent use</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="112"/>
        <source>性的表現</source>
        <translation>Sexual use</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="115"/>
        <source>商用利用</source>
        <translation>Commercial use</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="119"/>
        <source>その他の許諾条件のURL</source>
        <translation>Further permissions URL</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="122"/>
        <source>ライセンス</source>
        <translation>Licence</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="125"/>
        <source>その他のライセンスのURL</source>
        <translation>Other licence URL</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="132"/>
        <source>作者のみ</source>
        <translation>Only the author</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="132"/>
        <source>明示的に許可された人</source>
        <translation>Explicitly licensed persons</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="133"/>
        <source>誰でも</source>
        <translation>Everyone</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="134"/>
        <source>許可しない</source>
        <translation>Not allowed</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="135"/>
        <source>許可する</source>
        <translation>Allowed</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="137"/>
        <source>再配布禁止</source>
        <translation>Redistribution prohibited</translation>
    </message>
    <message>
        <location filename="../../core/vrm/UMetaFields.cpp" line="138"/>
        <source>その他</source>
        <translation>Other</translation>
    </message>
</context>
<context>
    <name>slabling::TPictureSide</name>
    <message>
        <location filename="../UPictureSide.cpp" line="138"/>
        <source>読み込めません: %1</source>
        <translation>Cannot load %1</translation>
    </message>
    <message>
        <location filename="../UPictureSide.cpp" line="139"/>
        <source>読み込めません: %1 (%2)</source>
        <translation>Cannot load %1 (%2)</translation>
    </message>
    <message>
        <location filename="../UPictureSide.cpp" line="362"/>
        <source>読み込んでいます...</source>
        <translation>Loading...</translation>
    </message>
</context>
<context>
    <name>slabling::TPreviewWindow</name>
    <message>
        <location filename="../UPreview.cpp" line="240"/>
        <source>プレビュー</source>
        <translation>Preview</translation>
    </message>
    <message>
        <location filename="../UPreview.cpp" line="247"/>
        <source>正面(&amp;F)</source>
        <translation>&amp;Front</translation>
    </message>
    <message>
        <location filename="../UPreview.cpp" line="248"/>
        <source>背面(&amp;B)</source>
        <translation>&amp;Back</translation>
    </message>
    <message>
        <location filename="../UPreview.cpp" line="249"/>
        <source>左斜め(&amp;L)</source>
        <translation>Front &amp;left</translation>
    </message>
    <message>
        <location filename="../UPreview.cpp" line="250"/>
        <source>右斜め(&amp;R)</source>
        <translation>Front &amp;right</translation>
    </message>
    <message>
        <location filename="../UPreview.cpp" line="271"/>
        <source>押している間、「%1」を見せます</source>
        <translation>Shows the “%1” while held down</translation>
    </message>
</context>
<context>
    <name>slabling::TSlablingForm</name>
    <message>
        <location filename="../USlabling.cpp" line="38"/>
        <source>クリックして画像を指定するかドラッグ＆ドロップしてください</source>
        <translation>Click to choose a picture, or drop one here</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="40"/>
        <source>クリックかドロップ</source>
        <translation>Click or drop</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="130"/>
        <source>正面のテクスチャ</source>
        <translation>Front picture</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="131"/>
        <source>裏面のテクスチャ</source>
        <translation>Back picture</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="132"/>
        <source>VRMを出力</source>
        <translation>Export VRM</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="138"/>
        <source>視点の高さ</source>
        <translation>Eye height</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="317"/>
        <source>ほかの表情の画像を見せる、またはたたみます</source>
        <translation>Shows the other expression pictures, or folds them away</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="382"/>
        <source>表情 (なくてもかまいません)</source>
        <translation>Expressions (optional)</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="383"/>
        <source>正面と同じ絵で目を閉じたところ、口を開けたところを描いた画像(正面と同じ大きさ)を指定すると、アバターがまばたきし、話すときに口が動きます。変わったところだけが使われます。</source>
        <translation>Give the front picture drawn again with the eyes closed, and with the mouth open (the same size as the front picture): the avatar then blinks, and moves its mouth as you speak. Only what changes is used.</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="403"/>
        <source>たたむ</source>
        <translation>Fold</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="404"/>
        <source>ほかの表情
(%1)</source>
        <translation>More
(%1)</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="452"/>
        <source>正面の画像</source>
        <translation>the front picture</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="453"/>
        <source>裏面の画像</source>
        <translation>the back picture</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="462"/>
        <source>%1の読み込み</source>
        <translation>loading %1</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="462"/>
        <source>%1を消す</source>
        <translation>clearing %1</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="467"/>
        <source>%1と%2の入れ替え</source>
        <translation>swapping %1 and %2</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="469"/>
        <source>画像の変更</source>
        <translation>changing the pictures</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="585"/>
        <source>正面の画像を開く</source>
        <translation>Open the Front Picture</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="585"/>
        <source>裏面の画像を開く</source>
        <translation>Open the Back Picture</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="663"/>
        <source>出力しています...</source>
        <translation>Exporting...</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="664"/>
        <source>画像を読み込んでいます...</source>
        <translation>Loading the picture...</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="553"/>
        <location filename="../USlabling.cpp" line="674"/>
        <source>画像を消す</source>
        <translation>Clear Picture</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="159"/>
        <source>画像 (*.png *.jpg *.jpeg *.webp)</source>
        <translation>Pictures (*.png *.jpg *.jpeg *.webp)</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="557"/>
        <source>「%1」と入れ替える</source>
        <translation>Swap with “%1”</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="667"/>
        <source>正面の画像を指定すると出力できます</source>
        <translation>Give a front picture to export</translation>
    </message>
    <message>
        <location filename="../USlabling.cpp" line="676"/>
        <source>正面と裏面を入れ替える</source>
        <translation>Swap Front and Back</translation>
    </message>
</context>
<context>
    <name>slabling::TWords</name>
    <message>
        <location filename="../../core/export/UWording.cpp" line="45"/>
        <source>ファイルがありません</source>
        <translation>no such file</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="47"/>
        <location filename="../../core/export/UWording.cpp" line="167"/>
        <source>フォルダーです</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="49"/>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="54"/>
        <source>%1 を読めません: %2</source>
        <translation>cannot read %1: %2</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="58"/>
        <source>%1 に書き込めません: %2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="60"/>
        <source>%1 に書き込めません</source>
        <translation>cannot write %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="62"/>
        <source>ファイルが途中で終わっています</source>
        <translation>the file ends early</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="51"/>
        <source>名前が .png、.jpg、.jpeg、.webp のどれでも終わっていません</source>
        <translation>its name ends in none of .png, .jpg, .jpeg and .webp</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="64"/>
        <source>PNG、JPEG、WebP のどれでもありません</source>
        <translation>neither a PNG, a JPEG nor a WebP file</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="66"/>
        <source>HEIF (HEIC) の写真は読めません。写真のアプリで JPEG として書き出すか、スマートフォンの設定で「互換性優先」(JPEG で撮る) を選んでください</source>
        <translation>a HEIF (HEIC) photo cannot be read here; export it as a JPEG from your photos app, or set the phone’s camera to “Most Compatible” (JPEG)</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="71"/>
        <source>動く画像 (%1) は使えません。止まった画像を選んでください</source>
        <translation>an animated picture (%1) cannot be used; choose a still one</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="75"/>
        <source>画像が壊れていて読めません</source>
        <translation>the picture is damaged</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="78"/>
        <source>%1 x %2 ピクセルの画像は大きすぎます (上限 %3)</source>
        <translation>a picture of %1 x %2 pixels is too large (the limit is %3)</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="82"/>
        <source>ファイルが大きすぎます (%1、上限 %2)</source>
        <translation>the file is too large (%1; the limit is %2)</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="85"/>
        <source>%1 x %2 ピクセルの JPEG 画像はスキャンが %3 回もあり、読むのに手間がかかりすぎます。画像のアプリで保存し直してください</source>
        <translation>the %1 x %2 pixel JPEG picture has %3 scans and would take too long to read; save it again with a picture app</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="92"/>
        <source>「%4」は %1 x %2 ピクセルで、正面の画像 (%3) と大きさが違います</source>
        <translation>the “%4” is %1 x %2 pixels, not the size of the front picture (%3)</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="95"/>
        <source>大きさが %1 x %2 ピクセルで、正面の画像 (%3) と違います</source>
        <translation>it is %1 x %2 pixels, not the size of the front picture (%3)</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="99"/>
        <source>正面の画像と同じです。「%1」には、正面の絵をそのように描き替えた画像を選んでください</source>
        <translation>it is the same as the front picture; for “%1”, choose the front picture redrawn that way</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="110"/>
        <source>VRM 1.0 のサムネイルは正方形でなければなりません (この画像は %1 x %2 ピクセル)</source>
        <translation>a VRM 1.0 thumbnail must be square (this picture is %1 x %2 pixels)</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="115"/>
        <source>サムネイルの画像がありません</source>
        <translation>no thumbnail picture was given</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="117"/>
        <source>目の高さは 0 m から 2 m の間でなければなりません (%1 m)</source>
        <translation>the eye height must lie between 0 m and 2 m (it is %1 m)</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="121"/>
        <location filename="../../core/export/UWording.cpp" line="142"/>
        <source>メモリーが足りません</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="148"/>
        <source>わからないエラーです</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="157"/>
        <source>フォルダーがありません</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="160"/>
        <source>許可がありません</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="162"/>
        <source>読み取り専用の場所です</source>
        <translation>the place is read-only</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="165"/>
        <source>ディスクがいっぱいです</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="169"/>
        <source>途中の名前がフォルダーではありません</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="171"/>
        <source>名前が長すぎます</source>
        <translation>the name is too long</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="173"/>
        <source>装置の読み書きに失敗しました</source>
        <translation>the device failed to read or write</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="175"/>
        <source>システムのエラー %1</source>
        <translation>system error %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="183"/>
        <source>正面も裏面も透明です。このアバターは何も見せません。画像を指定してください。</source>
        <translation>Both the front and the back are transparent: this avatar shows nothing. Choose a picture.</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="187"/>
        <source>サムネイルが透明です。アプリでは空の画像として表示されます。</source>
        <translation>The thumbnail is transparent: apps will show an empty picture.</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="190"/>
        <source>「%1」は正面の画像と %2 ピクセル (%3 %) にわたって違います。その範囲をもう一度画像として持つため、ファイルが大きくなります。</source>
        <translation>The “%1” differs from the front picture over %2 pixels (%3 % of it); the avatar stores that area again, which makes the file larger.</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="199"/>
        <source>「%1」</source>
        <translation>“%1”</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="202"/>
        <source>%1と%2</source>
        <translation>%1 and %2</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="204"/>
        <source>このアバターの%1はテンプレートのままです。アプリではほかの人のアバターとして表示されます。アバターの詳細で決めてください。</source>
        <translation>This avatar keeps the template’s %1: apps will show it as somebody else’s. Set them in the avatar’s details.</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="212"/>
        <source>「%1」は正面の画像と %2 % のピクセルで違います。正面の画像を描き替えたものではないかもしれません。</source>
        <translation>The “%1” differs from the front picture in %2 % of its pixels: it is probably not the front picture redrawn.</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="221"/>
        <source>「画像の大きさ」</source>
        <translation>“Picture size”</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="229"/>
        <source>(正面)</source>
        <translation>front picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="230"/>
        <source>(裏面)</source>
        <translation>back picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="231"/>
        <source>(%1)</source>
        <translation>picture %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="258"/>
        <source>「%1」(%2 ピクセル)</source>
        <translation>“%1” (%2 pixels)</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="262"/>
        <source>%1、%2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="264"/>
        <source>正面の画像 (%1 ピクセル) と大きさが合わない表情の画像があります: %2。同じ大きさの画像を選んでください</source>
        <translation>Expression pictures that do not fit the front picture (%1 pixels): %2. Choose pictures of the same size</translation>
    </message>
    <message>
        <location filename="../../core/export/UAppLimits.cpp" line="49"/>
        <source>ファイルは %1 になり、アプリの上限 %2 を超えます。%3で小さくしてください。</source>
        <translation>The file will be %1, over the apps&apos; limits of %2. Choose a smaller size under %3.</translation>
    </message>
    <message>
        <location filename="../../core/export/UAppLimits.cpp" line="51"/>
        <source>画像 %4 は一辺 %1 ピクセルで、アプリの上限 %2 を超えます。%3で 2048 を選んでください。</source>
        <translation>The %4 is %1 pixels on a side, over the apps&apos; limits of %2. Choose 2048 under %3.</translation>
    </message>
    <message>
        <location filename="../../core/export/UAppLimits.cpp" line="55"/>
        <source>三角形が %1 個あり、アプリの上限 %2 を超えます。</source>
        <translation>The avatar has %1 triangles, over the apps&apos; limits of %2.</translation>
    </message>
    <message>
        <location filename="../../core/export/UAppLimits.cpp" line="59"/>
        <source>頂点が %1 個あり、アプリの上限 %2 を超えます。</source>
        <translation>The avatar has %1 vertices, over the apps&apos; limits of %2.</translation>
    </message>
    <message>
        <location filename="../../core/export/UAppLimits.cpp" line="63"/>
        <source>マテリアルが %1 個あり、アプリの上限 %2 を超えます。</source>
        <translation>The avatar has %1 materials, over the apps&apos; limits of %2.</translation>
    </message>
    <message>
        <location filename="../../core/export/UAppLimits.cpp" line="67"/>
        <source>ノードが %1 個あり、アプリの上限 %2 を超えます。</source>
        <translation>The avatar has %1 nodes, over the apps&apos; limits of %2.</translation>
    </message>
    <message>
        <location filename="../../core/export/UAppLimits.cpp" line="72"/>
        <source>ボーンが %1 本あり、アプリの上限 %2 を超えます。</source>
        <translation>The avatar has %1 bones, over the apps&apos; limits of %2.</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="288"/>
        <source>VRM 1.0 では「%1」を空にできません。</source>
        <translation>VRM 1.0 needs “%1”: it cannot be empty.</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="294"/>
        <source>「%1」の %2 は商用利用を禁じています。VRM 1.0 では「%3」を「許可する」にできません。</source>
        <translation>The %1 %2 forbids commercial use: VRM 1.0 cannot set “%3” to allowed as well.</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="300"/>
        <source>VRM 1.0 には「%1」を書く場所がありません。空にしてください。</source>
        <translation>VRM 1.0 has no place for “%1”: leave it empty.</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="305"/>
        <source>「%1」が長すぎます (%2 バイト、上限 %3 バイト)。</source>
        <translation>“%1” is too long (%2 bytes; the limit is %3).</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="308"/>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <location filename="../../core/export/UWording.cpp" line="317"/>
        <source>「%1」の %2 は商用利用を禁じていますが、「%3」は「許可する」です。このまま書き込みます。</source>
        <translation>The %1 %2 forbids commercial use, but “%3” allows it. It will be written as it is.</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="136"/>
        <source>目を閉じた画像</source>
        <translation>Eyes-closed picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="137"/>
        <source>目を閉じた画像
(まばたき)</source>
        <translation>Eyes closed
(blink)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="138"/>
        <source>目を閉じた画像を開く</source>
        <translation>Open the Eyes-Closed Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="139"/>
        <source>目を閉じた画像を開く(&amp;L)...</source>
        <translation>Open Eyes-C&amp;losed Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="140"/>
        <source>目を閉じた画像に読み込みました: %1</source>
        <translation>Loaded as the eyes-closed picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="141"/>
        <source>目を閉じた画像を消しました</source>
        <translation>Eyes-closed picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="145"/>
        <source>口を開けた画像</source>
        <translation>Mouth-open picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="146"/>
        <source>口を開けた画像
(話す)</source>
        <translation>Mouth open
(talk)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="147"/>
        <source>口を開けた画像を開く</source>
        <translation>Open the Mouth-Open Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="148"/>
        <source>口を開けた画像を開く(&amp;M)...</source>
        <translation>Open &amp;Mouth-Open Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="149"/>
        <source>口を開けた画像に読み込みました: %1</source>
        <translation>Loaded as the mouth-open picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="150"/>
        <source>口を開けた画像を消しました</source>
        <translation>Mouth-open picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="151"/>
        <source>口を開ける</source>
        <translation>Open the mouth</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="155"/>
        <source>笑った顔の画像</source>
        <translation>Happy-face picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="156"/>
        <source>笑った顔の画像
(喜び)</source>
        <translation>Happy face
(joy)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="157"/>
        <source>笑った顔の画像を開く</source>
        <translation>Open the Happy-Face Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="158"/>
        <source>笑った顔の画像を開く...</source>
        <translation>Open Happy-Face Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="159"/>
        <source>笑った顔の画像に読み込みました: %1</source>
        <translation>Loaded as the happy-face picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="160"/>
        <source>笑った顔の画像を消しました</source>
        <translation>Happy-face picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="161"/>
        <source>笑う</source>
        <translation>Smile</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="165"/>
        <source>怒った顔の画像</source>
        <translation>Angry-face picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="166"/>
        <source>怒った顔の画像
(怒り)</source>
        <translation>Angry face
(anger)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="167"/>
        <source>怒った顔の画像を開く</source>
        <translation>Open the Angry-Face Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="168"/>
        <source>怒った顔の画像を開く...</source>
        <translation>Open Angry-Face Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="169"/>
        <source>怒った顔の画像に読み込みました: %1</source>
        <translation>Loaded as the angry-face picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="170"/>
        <source>怒った顔の画像を消しました</source>
        <translation>Angry-face picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="171"/>
        <source>怒る</source>
        <translation>Look angry</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="175"/>
        <source>悲しい顔の画像</source>
        <translation>Sad-face picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="176"/>
        <source>悲しい顔の画像
(悲しみ)</source>
        <translation>Sad face
(sorrow)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="177"/>
        <source>悲しい顔の画像を開く</source>
        <translation>Open the Sad-Face Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="178"/>
        <source>悲しい顔の画像を開く...</source>
        <translation>Open Sad-Face Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="179"/>
        <source>悲しい顔の画像に読み込みました: %1</source>
        <translation>Loaded as the sad-face picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="180"/>
        <source>悲しい顔の画像を消しました</source>
        <translation>Sad-face picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="181"/>
        <source>悲しむ</source>
        <translation>Look sad</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="185"/>
        <source>くつろいだ顔の画像</source>
        <translation>Relaxed-face picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="186"/>
        <source>くつろいだ顔の画像
(安らぎ)</source>
        <translation>Relaxed face
(ease)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="187"/>
        <source>くつろいだ顔の画像を開く</source>
        <translation>Open the Relaxed-Face Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="188"/>
        <source>くつろいだ顔の画像を開く...</source>
        <translation>Open Relaxed-Face Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="189"/>
        <source>くつろいだ顔の画像に読み込みました: %1</source>
        <translation>Loaded as the relaxed-face picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="190"/>
        <source>くつろいだ顔の画像を消しました</source>
        <translation>Relaxed-face picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="191"/>
        <source>くつろぐ</source>
        <translation>Relax</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="195"/>
        <source>驚いた顔の画像</source>
        <translation>Surprised-face picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="196"/>
        <source>驚いた顔の画像
(驚き)</source>
        <translation>Surprised face
(surprise)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="197"/>
        <source>驚いた顔の画像を開く</source>
        <translation>Open the Surprised-Face Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="198"/>
        <source>驚いた顔の画像を開く...</source>
        <translation>Open Surprised-Face Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="199"/>
        <source>驚いた顔の画像に読み込みました: %1</source>
        <translation>Loaded as the surprised-face picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="200"/>
        <source>驚いた顔の画像を消しました</source>
        <translation>Surprised-face picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="201"/>
        <source>驚く</source>
        <translation>Look surprised</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="205"/>
        <source>左目を閉じた画像</source>
        <translation>Left-eye-closed picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="206"/>
        <source>左目を閉じた画像
(左目のまばたき)</source>
        <translation>Left eye closed
(left wink)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="207"/>
        <source>左目を閉じた画像を開く</source>
        <translation>Open the Left-Eye-Closed Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="208"/>
        <source>左目を閉じた画像を開く...</source>
        <translation>Open Left-Eye-Closed Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="209"/>
        <source>左目を閉じた画像に読み込みました: %1</source>
        <translation>Loaded as the left-eye-closed picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="210"/>
        <source>左目を閉じた画像を消しました</source>
        <translation>Left-eye-closed picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="211"/>
        <source>左目を閉じる</source>
        <translation>Close the left eye</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="215"/>
        <source>右目を閉じた画像</source>
        <translation>Right-eye-closed picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="216"/>
        <source>右目を閉じた画像
(右目のまばたき)</source>
        <translation>Right eye closed
(right wink)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="217"/>
        <source>右目を閉じた画像を開く</source>
        <translation>Open the Right-Eye-Closed Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="218"/>
        <source>右目を閉じた画像を開く...</source>
        <translation>Open Right-Eye-Closed Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="219"/>
        <source>右目を閉じた画像に読み込みました: %1</source>
        <translation>Loaded as the right-eye-closed picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="220"/>
        <source>右目を閉じた画像を消しました</source>
        <translation>Right-eye-closed picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="221"/>
        <source>右目を閉じる</source>
        <translation>Close the right eye</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="225"/>
        <source>左を見た画像</source>
        <translation>Looking-left picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="226"/>
        <source>左を見た画像
(視線: 左)</source>
        <translation>Looking left
(gaze: left)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="227"/>
        <source>左を見た画像を開く</source>
        <translation>Open the Looking-Left Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="228"/>
        <source>左を見た画像を開く...</source>
        <translation>Open Looking-Left Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="229"/>
        <source>左を見た画像に読み込みました: %1</source>
        <translation>Loaded as the looking-left picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="230"/>
        <source>左を見た画像を消しました</source>
        <translation>Looking-left picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="231"/>
        <source>左を見る</source>
        <translation>Look left</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="235"/>
        <source>右を見た画像</source>
        <translation>Looking-right picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="236"/>
        <source>右を見た画像
(視線: 右)</source>
        <translation>Looking right
(gaze: right)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="237"/>
        <source>右を見た画像を開く</source>
        <translation>Open the Looking-Right Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="238"/>
        <source>右を見た画像を開く...</source>
        <translation>Open Looking-Right Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="239"/>
        <source>右を見た画像に読み込みました: %1</source>
        <translation>Loaded as the looking-right picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="240"/>
        <source>右を見た画像を消しました</source>
        <translation>Looking-right picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="241"/>
        <source>右を見る</source>
        <translation>Look right</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="245"/>
        <source>上を見た画像</source>
        <translation>Looking-up picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="246"/>
        <source>上を見た画像
(視線: 上)</source>
        <translation>Looking up
(gaze: up)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="247"/>
        <source>上を見た画像を開く</source>
        <translation>Open the Looking-Up Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="248"/>
        <source>上を見た画像を開く...</source>
        <translation>Open Looking-Up Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="249"/>
        <source>上を見た画像に読み込みました: %1</source>
        <translation>Loaded as the looking-up picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="250"/>
        <source>上を見た画像を消しました</source>
        <translation>Looking-up picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="251"/>
        <source>上を見る</source>
        <translation>Look up</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="255"/>
        <source>下を見た画像</source>
        <translation>Looking-down picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="256"/>
        <source>下を見た画像
(視線: 下)</source>
        <translation>Looking down
(gaze: down)</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="257"/>
        <source>下を見た画像を開く</source>
        <translation>Open the Looking-Down Picture</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="258"/>
        <source>下を見た画像を開く...</source>
        <translation>Open Looking-Down Picture...</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="259"/>
        <source>下を見た画像に読み込みました: %1</source>
        <translation>Loaded as the looking-down picture: %1</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="260"/>
        <source>下を見た画像を消しました</source>
        <translation>Looking-down picture cleared</translation>
    </message>
    <message>
        <location filename="../../core/export/UExpressions.h" line="261"/>
        <source>下を見る</source>
        <translation>Look down</translation>
    </message>
</context>
</TS>
