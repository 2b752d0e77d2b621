<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en">
<context>
    <name>classbook</name>
    <message>
        <source>a text of %1 characters is longer than the most, %2</source>
        <translation>文字長 %1 個字元，超過上限 %2 個</translation>
    </message>
    <message>
        <source>a text holds a broken character (a lone UTF-16 surrogate)</source>
        <translation>文字含有損壞的字元（落單的 UTF-16 代理碼）</translation>
    </message>
    <message>
        <source>it has %1 field texts and %2 ticks; this sheet has %3 and %4</source>
        <translation>有 %1 個欄位文字、%2 個勾選，此成績單應有 %3 個、%4 個</translation>
    </message>
    <message>
        <source>seat %1 is not a whole number from 1 up</source>
        <translation>座號 %1 不是 1 以上的整數</translation>
    </message>
    <message>
        <source>a sheet&apos;s student has no marks</source>
        <translation>成績單的學生沒有註記分數</translation>
    </message>
    <message>
        <source>a mark needs its item</source>
        <translation>分數需要項目</translation>
    </message>
    <message>
        <source>the class: </source>
        <translation>班級：</translation>
    </message>
    <message>
        <source>subject %1: </source>
        <translation>科目 %1：</translation>
    </message>
    <message>
        <source>its id is not above 0</source>
        <translation>編號不大於 0</translation>
    </message>
    <message>
        <source>a subject needs a name</source>
        <translation>科目需要名稱</translation>
    </message>
    <message>
        <source>that name means every subject together; give the subject another</source>
        <translation>這個名稱代表所有科目，請給科目另一個名稱</translation>
    </message>
    <message>
        <source>a subject&apos;s name does not begin or end with a space</source>
        <translation>科目名稱的開頭和結尾不能是空白</translation>
    </message>
    <message>
        <source>its weekly periods (節數) are a number above 0, not %1</source>
        <translation>節數須為大於 0 的數字，不能是%1</translation>
    </message>
    <message>
        <source>there is no way from schema %1 to schema %2</source>
        <translation>無法從結構 %1 更新到結構 %2</translation>
    </message>
    <message>
        <source>%1 does not exist</source>
        <translation>找不到 %1</translation>
    </message>
    <message>
        <source>%1 is a folder, not a class file</source>
        <translation>%1 是資料夾，不是班級檔</translation>
    </message>
    <message>
        <source>it may not be read</source>
        <translation>沒有讀取權限</translation>
    </message>
    <message>
        <source>%1 is empty; it is not a class file</source>
        <translation>%1 是空的檔案，不是班級檔</translation>
    </message>
    <message>
        <source>the file may only be read</source>
        <translation>這個檔案只能讀取</translation>
    </message>
    <message>
        <source>its folder may only be read</source>
        <translation>檔案所在的資料夾只能讀取</translation>
    </message>
    <message>
        <source>SQLite cannot be told to leave the log alone</source>
        <translation>無法讓 SQLite 保留日誌原樣</translation>
    </message>
    <message>
        <source>%1 holds tables or triggers that are not a class file&apos;s</source>
        <translation>%1 含有不屬於班級檔的資料表或觸發程序</translation>
    </message>
    <message>
        <source>the file cannot keep a write-ahead log (journal mode %1)</source>
        <translation>檔案無法使用預寫式日誌（日誌模式 %1）</translation>
    </message>
    <message>
        <source>it was made by an older version; open it once in the window where it may be written</source>
        <translation>由較舊版製作；請先在可寫入的地方用視窗開啟一次</translation>
    </message>
    <message>
        <source>Could not bring %1 up to this version&apos;s schema</source>
        <translation>無法將 %1 更新為此版本的結構</translation>
    </message>
    <message>
        <source>SQLite cannot be told to fold the log in on closing</source>
        <translation>無法讓 SQLite 在關閉時併入日誌</translation>
    </message>
    <message>
        <source>the log&apos;s index cannot be locked</source>
        <translation>無法鎖定日誌的索引</translation>
    </message>
    <message>
        <source>the class is not held as texts</source>
        <translation>班級資料不是文字</translation>
    </message>
    <message>
        <source>its sheet kind %1 is unknown</source>
        <translation>成績單種類 %1 無法辨識</translation>
    </message>
    <message>
        <source>it holds %1 classes, not one</source>
        <translation>它有 %1 個班級，而不是一個</translation>
    </message>
    <message>
        <source>its sheet kind %1 does not match its tables</source>
        <translation>成績單種類 %1 與資料表不符</translation>
    </message>
    <message>
        <source>its settings do not match its sheet&apos;s %1</source>
        <translation>設定與成績單的 %1 項不符</translation>
    </message>
    <message>
        <source>setting %1: </source>
        <translation>第 %1 項設定：</translation>
    </message>
    <message>
        <source>the school is not held as texts</source>
        <translation>學校資料不是文字</translation>
    </message>
    <message>
        <source>its date style %1 is unknown</source>
        <translation>日期格式 %1 無法辨識</translation>
    </message>
    <message>
        <source>the school: </source>
        <translation>學校：</translation>
    </message>
    <message>
        <source>it holds %1 schools, not one</source>
        <translation>它有 %1 筆學校資料，而不是一筆</translation>
    </message>
    <message>
        <source>its phrase list is not numbered 0 to at most %1</source>
        <translation>常用評語的編號不是 0 到最多 %1</translation>
    </message>
    <message>
        <source>phrase %1: </source>
        <translation>第 %1 則常用評語：</translation>
    </message>
    <message>
        <source>its school copy is not held as text</source>
        <translation>學校副本資料不是文字</translation>
    </message>
    <message>
        <source>the student at seat %1 (id %2): </source>
        <translation>座號 %1 的學生（編號 %2）：</translation>
    </message>
    <message>
        <source>the seat is not a whole number from 1 up</source>
        <translation>座號不是 1 以上的整數</translation>
    </message>
    <message>
        <source>column %1 is not a text</source>
        <translation>第 %1 欄不是文字</translation>
    </message>
    <message>
        <source>tick %1 is %2, not 0 or 1</source>
        <translation>第 %1 個勾選是 %2，不是 0 或 1</translation>
    </message>
    <message>
        <source>轉出 is %1, not 0 or 1</source>
        <translation>轉出是 %1，不是 0 或 1</translation>
    </message>
    <message>
        <source>a subject is not an id, a name, its periods and a scheme</source>
        <translation>有一個科目不是編號、名稱、節數與成績計算方式</translation>
    </message>
    <message>
        <source>the grading scheme of subject %1</source>
        <translation>科目 %1 的成績計算方式</translation>
    </message>
    <message>
        <source>it holds no subject and no grading scheme</source>
        <translation>它沒有任何科目與成績計算方式</translation>
    </message>
    <message>
        <source>a sheet&apos;s class holds a grading scheme</source>
        <translation>成績單班級不應有成績計算方式</translation>
    </message>
    <message>
        <source>a sheet&apos;s class holds marks</source>
        <translation>成績單班級不應有註記分數</translation>
    </message>
    <message>
        <source>a mark of student id %1 is not a student&apos;s subject, item and text</source>
        <translation>編號 %1 的學生有一筆分數不是科目、項目與文字</translation>
    </message>
    <message>
        <source>a comment belongs to no student of the class</source>
        <translation>有一則評語不屬於班上任何學生</translation>
    </message>
    <message>
        <source>%1 already exists</source>
        <translation>%1 已經存在</translation>
    </message>
    <message>
        <source>this sheet has %1 settings, not %2</source>
        <translation>此成績單有 %1 項設定，而不是 %2 項</translation>
    </message>
    <message>
        <source>a sheet&apos;s class takes no grading scheme</source>
        <translation>成績單班級不用成績計算方式</translation>
    </message>
    <message>
        <source>a scheme class needs its grading scheme</source>
        <translation>需要成績計算方式</translation>
    </message>
    <message>
        <source>SQLite left its log beside the new file</source>
        <translation>SQLite 在新檔案旁留下了日誌</translation>
    </message>
    <message>
        <source>it is open for reading only</source>
        <translation>這個檔案以唯讀方式開啟</translation>
    </message>
    <message>
        <source>%1 was deleted, moved or replaced while open; nothing more is written to it. Save the class elsewhere with Save As</source>
        <translation>%1 在開啟時被刪除、移走或換掉了，不會再寫入它；請用「另存新檔」把班級存到別處</translation>
    </message>
    <message>
        <source>a student back in the class, %1: </source>
        <translation>復原的學生，「%1」：</translation>
    </message>
    <message>
        <source>seat %1, %2: </source>
        <translation>%1 號，「%2」：</translation>
    </message>
    <message>
        <source>seat %1 %2, %3: </source>
        <translation>%1 號 %2，「%3」：</translation>
    </message>
    <message>
        <source>student id %1 was never given out by this file</source>
        <translation>此檔案從未給出學生編號 %1</translation>
    </message>
    <message>
        <source>student id %1 is already in this class</source>
        <translation>編號 %1 的學生已在這個班級</translation>
    </message>
    <message>
        <source>the student back with id %1: </source>
        <translation>以編號 %1 復原的學生：</translation>
    </message>
    <message>
        <source>new student %1: </source>
        <translation>第 %1 位新學生：</translation>
    </message>
    <message>
        <source>student id %1 is not in this class</source>
        <translation>編號 %1 的學生不在這個班級</translation>
    </message>
    <message>
        <source>column %1 is not one of this sheet&apos;s columns (0 to %2)</source>
        <translation>第 %1 欄不是此成績單的欄位（0 到 %2）</translation>
    </message>
    <message>
        <source>a seat is a whole number from 1 up, not %1</source>
        <translation>座號須為 1 以上的整數，不能是%1</translation>
    </message>
    <message>
        <source>a tick is “1” or “0”, not %1</source>
        <translation>勾選只能是「1」或「0」，不能是%1</translation>
    </message>
    <message>
        <source>a phrase list holds at most %1 phrases, not %2</source>
        <translation>常用評語最多 %1 則，不能有 %2 則</translation>
    </message>
    <message>
        <source>setting %1 is not one of this sheet&apos;s %2 settings</source>
        <translation>第 %1 項設定不在此成績單的 %2 項設定內</translation>
    </message>
    <message>
        <source>a sheet&apos;s class has no grading scheme and no marks</source>
        <translation>成績單班級沒有成績計算方式，也沒有註記分數</translation>
    </message>
    <message>
        <source>subject id %1 is changed twice in one step</source>
        <translation>編號 %1 的科目在同一步中變更了兩次</translation>
    </message>
    <message>
        <source>subject id %1 is not in this class</source>
        <translation>編號 %1 的科目不在這個班級</translation>
    </message>
    <message>
        <source>subject id %1 is given as id %2</source>
        <translation>編號 %1 的科目寫成編號 %2</translation>
    </message>
    <message>
        <source>a class keeps at least one subject</source>
        <translation>班級至少要有一個科目</translation>
    </message>
    <message>
        <source>two subjects are named %1; give each its own name</source>
        <translation>有兩個科目都叫%1，請給每個科目不同的名稱</translation>
    </message>
    <message>
        <source>student id %1, item %2: </source>
        <translation>編號 %1 的學生，項目 %2：</translation>
    </message>
    <message>
        <source>subject %1 still holds scores; empty them first</source>
        <translation>科目%1還有分數，請先清除</translation>
    </message>
    <message>
        <source>a class&apos;s sheet never changes</source>
        <translation>班級的成績單種類不能變更</translation>
    </message>
    <message>
        <source>Could not change the grading scheme in %1</source>
        <translation>無法變更 %1 的成績計算方式</translation>
    </message>
    <message>
        <source>Could not add a student to %1</source>
        <translation>無法在 %1 新增學生</translation>
    </message>
    <message>
        <source>Could not change a student in %1</source>
        <translation>無法變更 %1 中的學生</translation>
    </message>
    <message>
        <source>Could not change a setting in %1</source>
        <translation>無法變更 %1 的設定</translation>
    </message>
    <message>
        <source>Could not change the class in %1</source>
        <translation>無法變更 %1 的班級資料</translation>
    </message>
    <message>
        <source>Could not change the school in %1</source>
        <translation>無法變更 %1 的學校資料</translation>
    </message>
    <message>
        <source>Could not change the phrase list in %1</source>
        <translation>無法變更 %1 的常用評語</translation>
    </message>
    <message>
        <source>Could not change the school copy in %1</source>
        <translation>無法變更 %1 的學校副本資料</translation>
    </message>
    <message>
        <source>Could not remove a student from %1</source>
        <translation>無法從 %1 移除學生</translation>
    </message>
    <message>
        <source>Could not remove a subject from %1</source>
        <translation>無法從 %1 移除科目</translation>
    </message>
    <message>
        <source>: </source>
        <translation>：</translation>
    </message>
    <message>
        <source>Could not open %1</source>
        <translation>無法開啟 %1</translation>
    </message>
    <message>
        <source>Could not create %1</source>
        <translation>無法建立 %1</translation>
    </message>
    <message>
        <source>Could not save the change to %1</source>
        <translation>無法將變更存入 %1</translation>
    </message>
    <message>
        <source>%1 is not a class file</source>
        <translation>%1 不是班級檔</translation>
    </message>
    <message>
        <source>%1 is open in another window or program</source>
        <translation>%1 已在另一個視窗或程式中開啟</translation>
    </message>
    <message>
        <source>%1 is open in another program</source>
        <translation>%1 已在另一個程式中開啟</translation>
    </message>
    <message>
        <source>%1 was made by a newer version of tallyfen (schema %2); this version reads up to %3</source>
        <translation>%1 由較新版的 tallyfen 製作（結構版本 %2）；這個版本最多只能讀取 %3</translation>
    </message>
    <message>
        <source>%1 is damaged</source>
        <translation>%1 已損壞</translation>
    </message>
    <message>
        <source>%1 cannot be used</source>
        <translation>%1 無法使用</translation>
    </message>
    <message>
        <source>. The disk is full: free some space, or save the class elsewhere with Save As</source>
        <translation>。磁碟已滿：請清出空間，或用「另存新檔」存到別處</translation>
    </message>
    <message>
        <source>. Save the class elsewhere with Save As</source>
        <translation>。請用「另存新檔」存到別處</translation>
    </message>
    <message>
        <source>“%1”</source>
        <translation>「%1」</translation>
    </message>
    <message>
        <source>this system cannot convert %1 text</source>
        <translation>這部電腦無法轉換 %1 編碼的內容</translation>
    </message>
    <message>
        <source>the quoted cell that starts here has no closing quote</source>
        <translation>從這裡開始的引號儲存格沒有結尾的引號</translation>
    </message>
    <message>
        <source>the quoted cell is longer than 32,767 characters; is its closing quote missing?</source>
        <translation>引號內的儲存格超過 32,767 個字元，是否少了結尾的引號？</translation>
    </message>
    <message>
        <source>the cell is longer than 32,767 characters</source>
        <translation>儲存格超過 32,767 個字元</translation>
    </message>
    <message>
        <source>the row has more than 16,384 columns</source>
        <translation>這一列超過 16,384 欄</translation>
    </message>
    <message>
        <source>the file has more than 4,194,304 cells</source>
        <translation>檔案超過 4,194,304 個儲存格</translation>
    </message>
    <message>
        <source>the cell holds %1, which no name or score has; remove it and try again</source>
        <translation>儲存格含有%1，名字和成績都不會有這種字元；請刪除後再試一次</translation>
    </message>
    <message>
        <source>the file has more than 1,048,576 rows</source>
        <translation>檔案超過 1,048,576 列</translation>
    </message>
    <message>
        <source>holds the school&apos;s own characters (user-defined in Big5); kept</source>
        <translation>有學校自造字，已保留</translation>
    </message>
    <message>
        <source>this cell and %1 more hold the school&apos;s own characters (user-defined in Big5); kept</source>
        <translation>這一格與另外 %1 格有學校自造字，已保留</translation>
    </message>
    <message>
        <source>the text is neither UTF-8 nor Big5 (byte 0x%1)</source>
        <translation>內容既不是 UTF-8 也不是 Big5 編碼（位元組 0x%1）</translation>
    </message>
    <message>
        <source>the text is not valid UTF-16 (byte 0x%1)</source>
        <translation>內容不是有效的 UTF-16 編碼（位元組 0x%1）</translation>
    </message>
    <message>
        <source>the text is not valid UTF-8 (byte 0x%1)</source>
        <translation>內容不是有效的 UTF-8 編碼（位元組 0x%1）</translation>
    </message>
    <message>
        <source>; save the file as CSV in UTF-8 and try again</source>
        <translation>；請把檔案另存為 UTF-8 編碼的 CSV 再試一次</translation>
    </message>
    <message>
        <source>“%1” (%2)</source>
        <translation>「%1」（%2）</translation>
    </message>
    <message>
        <source>UTF-8 with BOM</source>
        <translation>UTF-8（含 BOM）</translation>
    </message>
    <message>
        <source>Big5 (CP950)</source>
        <translation>Big5（CP950）</translation>
    </message>
    <message>
        <source>comma</source>
        <translation>逗號</translation>
    </message>
    <message>
        <source>semicolon</source>
        <translation>分號</translation>
    </message>
    <message>
        <source>tab</source>
        <translation>定位字元</translation>
    </message>
    <message>
        <source>the file is larger than %1 MiB</source>
        <translation>檔案大於 %1 MiB</translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation>檔案不存在</translation>
    </message>
    <message>
        <source>this is a folder, not a file</source>
        <translation>這是資料夾，不是檔案</translation>
    </message>
    <message>
        <source>this is not an ordinary file</source>
        <translation>這不是一般的檔案</translation>
    </message>
    <message>
        <source>the file cannot be read: %1</source>
        <translation>無法讀取檔案：%1</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>%1 (%3): %2</source>
        <translation>%1（%3）：%2</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
    <message>
        <source>; and %1 more cells</source>
        <translation>；另有 %1 格</translation>
    </message>
    <message>
        <source>%1 cannot hold these characters, so nothing was written: %2</source>
        <translation>%1 無法寫出這些字元，所以沒有寫入任何內容：%2</translation>
    </message>
    <message>
        <source>. Export in UTF-8 instead, which holds every character</source>
        <translation>。請改以 UTF-8 匯出，UTF-8 能寫出所有字元</translation>
    </message>
    <message>
        <source>the file cannot be written: %1</source>
        <translation>無法寫入檔案：%1</translation>
    </message>
    <message>
        <source>no row of headers names a column of the %1 sheet (%2)</source>
        <translation>找不到標題列：沒有任何欄位名稱是%1成績單的欄位（%2）</translation>
    </message>
    <message>
        <source>weighted</source>
        <translation>加權</translation>
    </message>
    <message>
        <source>quick</source>
        <translation>快速</translation>
    </message>
    <message>
        <source>column %1 is %2 again (first in column %3)</source>
        <translation>%1 欄又是「%2」（已在 %3 欄）</translation>
    </message>
    <message>
        <source>%1: recomputed, not read: %2</source>
        <translation>%1：重新計算、不讀取的欄位：%2</translation>
    </message>
    <message>
        <source>there is no 座號 (seat) column, which tells the students apart</source>
        <translation>沒有「座號」欄，無法分辨學生</translation>
    </message>
    <message>
        <source>%1: columns left out: %2</source>
        <translation>%1：未匯入的欄位：%2</translation>
    </message>
    <message>
        <source>holds a formula (=%1) without a saved value; open the file in a spreadsheet program and save it, then import it again</source>
        <translation>是沒有存下結果的公式（=%1）；請先用試算表程式開啟這個檔案並存檔，再匯入</translation>
    </message>
    <message>
        <source>holds %1 characters; a cell of the class book holds at most %2</source>
        <translation>有 %1 個字元；成績簿的一格最多 %2 個字元</translation>
    </message>
    <message>
        <source>has no seat number</source>
        <translation>沒有座號</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a seat number (a whole number from 1)</source>
        <translation>「%1」不是座號（應為 1 以上的整數）</translation>
    </message>
    <message>
        <source>seat %1 is on row %2 already</source>
        <translation>座號 %1 已在第 %2 列</translation>
    </message>
    <message>
        <source>學號 %1 is on row %2 already</source>
        <translation>學號 %1 已在第 %2 列</translation>
    </message>
    <message>
        <source>column %1</source>
        <translation>第 %1 欄</translation>
    </message>
    <message>
        <source>the tick of %1</source>
        <translation>%1的勾選</translation>
    </message>
    <message>
        <source>row %1, column %2</source>
        <translation>第 %1 列 %2 欄</translation>
    </message>
    <message>
        <source>: row %1</source>
        <translation>：第 %1 列</translation>
    </message>
    <message>
        <source>: column %1</source>
        <translation>：%1 欄</translation>
    </message>
    <message>
        <source>the direction control %1</source>
        <translation>改變文字方向的控制字元 %1</translation>
    </message>
    <message>
        <source>the control character %1</source>
        <translation>控制字元 %1</translation>
    </message>
    <message>
        <source>the OneRoster package could not be written</source>
        <translation>無法寫出 OneRoster 套件</translation>
    </message>
    <message>
        <source>the package has no such file</source>
        <translation>套件裡沒有這個檔案</translation>
    </message>
    <message>
        <source>it cannot be read (damaged or encrypted)</source>
        <translation>無法讀取（損壞或加密）</translation>
    </message>
    <message>
        <source>it is damaged</source>
        <translation>檔案已損壞</translation>
    </message>
    <message>
        <source>: it is empty</source>
        <translation>：檔案是空的</translation>
    </message>
    <message>
        <source>: it has no %1 column</source>
        <translation>：沒有 %1 欄</translation>
    </message>
    <message>
        <source>there is no such file</source>
        <translation>找不到這個檔案</translation>
    </message>
    <message>
        <source>it is not a zip file (a OneRoster package)</source>
        <translation>不是 zip 檔（OneRoster 套件）</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>（無姓名）</translation>
    </message>
    <message>
        <source>(%1)</source>
        <translation>（%1）</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>seat %1: the class has %2, the file has %3</source>
        <translation>第 %1 號：班上是 %2，檔案是 %3</translation>
    </message>
    <message>
        <source>the subject is not in the class</source>
        <translation>班級沒有這個科目</translation>
    </message>
    <message>
        <source>the class has two students at seat %1: %2 and %3; give one of them another seat in the class, then import again</source>
        <translation>班上有兩位 %1 號：%2、%3；請先在班上更正其中一位的座號，再匯入</translation>
    </message>
    <message>
        <source>the class has two students with 學號 %1: seat %2 %3 and seat %4 %5; correct one of them in the class, then import again</source>
        <translation>班上有兩位學號 %1：%2 號 %3、%4 號 %5；請先在班上更正其中一位，再匯入</translation>
    </message>
    <message>
        <source>rows %1 and %2 are both %3 of the class</source>
        <translation>第 %1 列與第 %2 列都是班上的 %3</translation>
    </message>
    <message>
        <source>nothing was imported; two students would share a seat:</source>
        <translation>未匯入任何資料；有兩位學生會在同一個座號：</translation>
    </message>
    <message>
        <source>Check the seats and 學號 in the file. If a student of the class has left, mark them 轉出 in the window&apos;s import; if they changed seat, change it in the class first. Then import again.</source>
        <translation>請核對檔案中的座號與學號；若班上的學生已轉出，可在視窗的匯入中標為轉出；若換了座號，請先在班上更改，再匯入。</translation>
    </message>
    <message>
        <source>%1: seat %2 → %3</source>
        <translation>%1：座號 %2 → %3</translation>
    </message>
    <message>
        <source>%1: 學號 %2</source>
        <translation>%1：學號 %2</translation>
    </message>
    <message>
        <source>%1: name %2 → %3</source>
        <translation>%1：姓名 %2 → %3</translation>
    </message>
    <message>
        <source>%1: 轉出</source>
        <translation>%1：轉出</translation>
    </message>
    <message>
        <source>%1: back in the class</source>
        <translation>%1：回到班上</translation>
    </message>
    <message>
        <source>Scores</source>
        <translation>成績</translation>
    </message>
    <message>
        <source>a class with its own grading scheme is not exchanged as OneRoster yet; export it as .xlsx or .csv instead</source>
        <translation>自訂成績計算方式的班級目前無法以 OneRoster 交換；請改匯出 .xlsx 或 .csv</translation>
    </message>
    <message>
        <source>the parts of the report cards could not be joined: %1</source>
        <translation>成績通知單的各部分無法合併：%1</translation>
    </message>
    <message>
        <source>the printer or file took no further page after page %1</source>
        <translation>印表機或檔案在第 %1 頁之後無法再加頁</translation>
    </message>
    <message>
        <source>the report cards cannot be painted on this printer or file</source>
        <translation>無法在這台印表機或這個檔案上繪製成績單</translation>
    </message>
    <message>
        <source>the report cards could not be finished</source>
        <translation>成績單無法完成</translation>
    </message>
    <message>
        <source>the class overview cannot be painted on this printer or file</source>
        <translation>無法在這台印表機或這個檔案上繪製成績一覽表</translation>
    </message>
    <message>
        <source>the class overview could not be finished</source>
        <translation>成績一覽表無法完成</translation>
    </message>
    <message>
        <source>the class has no students, so there is no report card to write</source>
        <translation>班級沒有學生，沒有成績單可寫</translation>
    </message>
    <message>
        <source>a part of the report cards failed</source>
        <translation>成績通知單有一部分失敗</translation>
    </message>
    <message>
        <source>Absent (缺): counts as the scheme says for absence</source>
        <translation>缺考：依成績計算方式的缺考規定計分</translation>
    </message>
    <message>
        <source>Excused (免): left out, its weight shared among the rest</source>
        <translation>免考：不列入計算，權重由其他項目分擔</translation>
    </message>
    <message>
        <source>Not a score or a mark: counts 0</source>
        <translation>不是分數或註記：以 0 分計</translation>
    </message>
    <message>
        <source>Make-up exam (補考) %1</source>
        <translation>補考 %1 分</translation>
    </message>
    <message>
        <source>, first score %1</source>
        <translation>，原始分數 %1</translation>
    </message>
    <message>
        <source>: the scheme&apos;s make-up rule applies</source>
        <translation>：依成績計算方式的補考規定</translation>
    </message>
    <message>
        <source> for an excused leave: the make-up score counts</source>
        <translation>（公假、喪假）：以補考分數計</translation>
    </message>
    <message>
        <source> for a personal or sick leave: the part above the pass line counts 80%</source>
        <translation>（事假、病假）：超過及格分數部分以八折計</translation>
    </message>
    <message>
        <source>Grading scheme &quot;%1&quot;, %2: %3</source>
        <translation>成績計算方式「%1」的「%2」：%3</translation>
    </message>
    <message>
        <source>rounding to %1 places; give 0 to 10</source>
        <translation>四捨五入到小數第 %1 位；請填 0 到 10</translation>
    </message>
    <message>
        <source>a node without a name; give it one</source>
        <translation>沒有名稱；請取一個名稱</translation>
    </message>
    <message>
        <source>its id &quot;%1&quot; is empty or used twice; every node needs its own</source>
        <translation>代碼「%1」是空的或重複；每一項要有自己的代碼</translation>
    </message>
    <message>
        <source>its id &quot;%1&quot; ends as a make-up column&apos;s key; give it another</source>
        <translation>代碼「%1」的結尾與補考欄的代碼相同；請換一個代碼</translation>
    </message>
    <message>
        <source>full marks &quot;%1&quot; is not a number above 0</source>
        <translation>滿分「%1」不是大於 0 的數字</translation>
    </message>
    <message>
        <source>a category without items; add one or remove the category</source>
        <translation>分類底下沒有項目；請加一項或刪掉這個分類</translation>
    </message>
    <message>
        <source>drops the lowest %1 of %2; give 0 to %3</source>
        <translation>去掉最低 %1 項，但只有 %2 項；請填 0 到 %3</translation>
    </message>
    <message>
        <source>the ratio &quot;%1&quot; has %2 numbers for %3 items</source>
        <translation>比例「%1」有 %2 個數，底下卻有 %3 項</translation>
    </message>
    <message>
        <source>the ratio &quot;%1&quot; holds &quot;%2&quot;, which is no weight</source>
        <translation>比例「%1」裡的「%2」不是權重</translation>
    </message>
    <message>
        <source>some items have a weight and some none; give every one a weight, or none for equal weights</source>
        <translation>有的項目有權重、有的沒有；請每項都填，或都不填（平均計）</translation>
    </message>
    <message>
        <source>the weight &quot;%1&quot; is not a number (40%, 0.4 or 4節)</source>
        <translation>權重「%1」不是數字（可寫 40%、0.4 或 4節）</translation>
    </message>
    <message>
        <source>every weight is 0; give at least one a weight</source>
        <translation>權重都是 0；請至少給一項權重</translation>
    </message>
    <message>
        <source>the pass line &quot;%1&quot; is not a number from 0 to 100</source>
        <translation>及格分數「%1」不是 0 到 100 的數字</translation>
    </message>
    <message>
        <source>the semester score must be a category</source>
        <translation>學期成績必須是分類</translation>
    </message>
    <message>
        <source>%1: at %2: %3</source>
        <translation>%1：%2：%3</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a setting of a scheme file</source>
        <translation>「%1」不是成績計算方式檔的設定</translation>
    </message>
    <message>
        <source>missing; it is needed</source>
        <translation>缺少這一項</translation>
    </message>
    <message>
        <source>must be a text</source>
        <translation>必須是文字</translation>
    </message>
    <message>
        <source>must be a whole number</source>
        <translation>必須是整數</translation>
    </message>
    <message>
        <source>must be one of %1</source>
        <translation>必須是 %1 之一</translation>
    </message>
    <message>
        <source>must be null or { &quot;mode&quot;, &quot;places&quot; }</source>
        <translation>必須是 null 或 { &quot;mode&quot;, &quot;places&quot; }</translation>
    </message>
    <message>
        <source>must be a list</source>
        <translation>必須是清單</translation>
    </message>
    <message>
        <source>must be { &quot;kind&quot;, … }</source>
        <translation>必須是 { &quot;kind&quot;, … }</translation>
    </message>
    <message>
        <source>&quot;kind&quot; is missing</source>
        <translation>缺少「kind」</translation>
    </message>
    <message>
        <source>&quot;a&quot; and &quot;b&quot; must be numbers</source>
        <translation>「a」和「b」必須是數字</translation>
    </message>
    <message>
        <source>&quot;students&quot; must be a list of ids</source>
        <translation>「students」必須是學生代碼的清單</translation>
    </message>
    <message>
        <source>categories nested deeper than %1</source>
        <translation>分類超過 %1 層</translation>
    </message>
    <message>
        <source>must be { &quot;id&quot;, &quot;name&quot;, … }</source>
        <translation>必須是 { &quot;id&quot;, &quot;name&quot;, … }</translation>
    </message>
    <message>
        <source>must be true or false</source>
        <translation>必須是 true 或 false</translation>
    </message>
    <message>
        <source>%1: line %2: not JSON (%3)</source>
        <translation>%1：第 %2 行：不是 JSON（%3）</translation>
    </message>
    <message>
        <source>%1: not a grading scheme file (no &quot;format&quot;: &quot;tallyfen-scheme&quot;)</source>
        <translation>%1：不是成績計算方式檔（沒有 &quot;format&quot;: &quot;tallyfen-scheme&quot;）</translation>
    </message>
    <message>
        <source>%1: the file has no version</source>
        <translation>%1：檔案沒有版本</translation>
    </message>
    <message>
        <source>%1: made by a newer version (file version %2, this program reads up to %3); update the program</source>
        <translation>%1：由較新的版本製作（檔案版本 %2，本程式只能讀到 %3）；請更新程式</translation>
    </message>
    <message>
        <source>%1: at / › publishRank: must be true or false</source>
        <translation>%1：/ › publishRank：必須是 true 或 false</translation>
    </message>
    <message>
        <source>%1: at /: &quot;root&quot; is missing</source>
        <translation>%1：/：缺少「root」</translation>
    </message>
    <message>
        <source>%1: cannot write (%2)</source>
        <translation>%1：無法寫入（%2）</translation>
    </message>
    <message>
        <source>%1: cannot read (%2)</source>
        <translation>%1：無法讀取（%2）</translation>
    </message>
    <message>
        <source>%1: larger than 1 MiB, not a scheme file</source>
        <translation>%1：超過 1 MiB，不是成績計算方式檔</translation>
    </message>
    <message>
        <source>the column &quot;%1&quot; is there twice</source>
        <translation>「%1」欄出現兩次</translation>
    </message>
    <message>
        <source>holds a formula (%1); save the sheet with values instead of formulas</source>
        <translation>是公式（%1）；請把工作表存成數值，不要公式</translation>
    </message>
    <message>
        <source>%1 is a sheet&apos;s class; it has no grading scheme to copy</source>
        <translation>%1 是成績單班級，沒有可複製的成績計算方式</translation>
    </message>
    <message>
        <source>%1 holds several subjects (%2); the one to copy is the one --subject names</source>
        <translation>%1 有好幾個科目（%2）；會複製 --subject 指定的那一科</translation>
    </message>
    <message>
        <source>Every subject, the average %1</source>
        <translation>全科，平均%1</translation>
    </message>
    <message>
        <source>(dropped)</source>
        <translation>（不計）</translation>
    </message>
    <message>
        <source>standard input</source>
        <translation>標準輸入</translation>
    </message>
    <message>
        <source>is larger than %1 MiB</source>
        <translation>大於 %1 MiB</translation>
    </message>
    <message>
        <source>the row ends after %1 of %2 cells, without a line end: the input was cut short</source>
        <translation>這一列只有 %2 格中的 %1 格，也沒有換行：輸入被截斷了</translation>
    </message>
    <message>
        <source>%1, sheet “%2”</source>
        <translation>%1 工作表「%2」</translation>
    </message>
    <message>
        <source>is neither a .xlsx nor a .csv file</source>
        <translation>不是 .xlsx 或 .csv 檔</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>標準輸出</translation>
    </message>
    <message>
        <source>Qt&apos;s SQLite driver is missing (Debian package libqt6sql6-sqlite)</source>
        <translation>缺少 Qt 的 SQLite 驅動程式（Debian 套件 libqt6sql6-sqlite）</translation>
    </message>
    <message>
        <source>Qt&apos;s SQLite driver runs SQLite %1 but this program is built with SQLite %2; install both from the same Debian release</source>
        <translation>Qt 的 SQLite 驅動程式使用 SQLite %1，本程式卻以 SQLite %2 建置；請安裝同一 Debian 版本的兩者</translation>
    </message>
    <message>
        <source>SQLite&apos;s defensive mode is not available</source>
        <translation>無法啟用 SQLite 的防護模式</translation>
    </message>
    <message>
        <source>the file does not hold that row</source>
        <translation>檔案中沒有這一筆資料</translation>
    </message>
    <message>
        <source>the class holds several subjects (%1): name one, or %2 for all of them</source>
        <translation>班級有好幾個科目（%1）：請指定一個，或用「%2」表示全部</translation>
    </message>
    <message>
        <source>the class holds several subjects (%1): name one</source>
        <translation>班級有好幾個科目（%1）：請指定一個</translation>
    </message>
    <message>
        <source>the class has no subject %1; its subjects are %2</source>
        <translation>班級沒有科目「%1」；它的科目有%2</translation>
    </message>
    <message>
        <source>weighted by weekly periods</source>
        <translation>依節數加權</translation>
    </message>
    <message>
        <source>every subject alike</source>
        <translation>各科等權</translation>
    </message>
    <message>
        <source>the XML declares a DOCTYPE, which an XLSX file never has; refused</source>
        <translation>XML 中宣告了 DOCTYPE，XLSX 檔不會有這種內容，拒絕讀取</translation>
    </message>
    <message>
        <source>the XML is not in UTF-8, the only encoding this reader takes</source>
        <translation>XML 不是 UTF-8 編碼，無法讀取</translation>
    </message>
    <message>
        <source>refused as a damaged or hostile file</source>
        <translation>視為損壞或惡意的檔案，拒絕讀取</translation>
    </message>
    <message>
        <source>is an old Excel (.xls) file or a password-protected workbook; save it as .xlsx without a password and try again</source>
        <translation>是舊版 Excel（.xls）檔或設有密碼的活頁簿；請另存為沒有密碼的 .xlsx 檔再試一次</translation>
    </message>
    <message>
        <source>holds more than %1 files; %2</source>
        <translation>含有超過 %1 個檔案，%2</translation>
    </message>
    <message>
        <source>has no workbook; it is not an XLSX file</source>
        <translation>沒有活頁簿，不是 XLSX 檔</translation>
    </message>
    <message>
        <source>the list of the workbook&apos;s parts (%1) is missing</source>
        <translation>缺少活頁簿的組件清單（%1）</translation>
    </message>
    <message>
        <source>the workbook has no worksheets</source>
        <translation>活頁簿中沒有工作表</translation>
    </message>
    <message>
        <source> and %1 more</source>
        <translation>，另有 %1 個</translation>
    </message>
    <message>
        <source>has no sheet named %1; its sheets are %2</source>
        <translation>沒有名為%1的工作表；檔內的工作表有%2</translation>
    </message>
    <message>
        <source>%1, sheet %2</source>
        <translation>%1 工作表%2</translation>
    </message>
    <message>
        <source>the workbook does not say where the sheet is (no relationship %1)</source>
        <translation>活頁簿沒有指出工作表的位置（缺少關聯 %1）</translation>
    </message>
    <message>
        <source>the workbook puts the sheet at %1, outside the file; %2</source>
        <translation>活頁簿指出工作表位於 %1，在檔案之外，%2</translation>
    </message>
    <message>
        <source>the sheet&apos;s part %1 is missing</source>
        <translation>缺少工作表的內容 %1</translation>
    </message>
    <message>
        <source>unpacks to more than %1 MiB; %2</source>
        <translation>解壓縮後超過 %1 MiB，%2</translation>
    </message>
    <message>
        <source>unpacks to more than %1 times its packed size, which no spreadsheet does; %2</source>
        <translation>解壓縮後超過壓縮大小的 %1 倍，試算表不會如此，%2</translation>
    </message>
    <message>
        <source>unpacks to more than %1 MiB in all; %2</source>
        <translation>全部解壓縮後超過 %1 MiB，%2</translation>
    </message>
    <message>
        <source>the text is longer than %1 characters, more than a cell holds</source>
        <translation>文字超過 %1 個字元，超出儲存格的上限</translation>
    </message>
    <message>
        <source>holds a run of XML longer than %1 MiB; %2</source>
        <translation>含有超過 %1 MiB 的一段 XML，%2</translation>
    </message>
    <message>
        <source>the XML is malformed at line %1: %2</source>
        <translation>XML 格式錯誤（第 %1 行）：%2</translation>
    </message>
    <message>
        <source>holds more than %1 texts; refused</source>
        <translation>含有超過 %1 個文字，拒絕讀取</translation>
    </message>
    <message>
        <source>the row number %1 is malformed</source>
        <translation>列號%1格式錯誤</translation>
    </message>
    <message>
        <source>row %1 is beyond the last row a sheet can have, %2</source>
        <translation>第 %1 列超出工作表的最後一列（%2）</translation>
    </message>
    <message>
        <source>the row comes after row %1; rows must go down the sheet</source>
        <translation>這一列排在第 %1 列之後；列必須由上而下</translation>
    </message>
    <message>
        <source>the cell reference %1 is malformed</source>
        <translation>儲存格位置%1格式錯誤</translation>
    </message>
    <message>
        <source>the cell reference %1 is not in this row</source>
        <translation>儲存格位置%1不在這一列</translation>
    </message>
    <message>
        <source>the cell %1 is beyond the last column a sheet can have, %2</source>
        <translation>儲存格 %1 超出工作表的最後一欄（%2）</translation>
    </message>
    <message>
        <source>the cell comes after column %1; cells must go from left to right</source>
        <translation>這一格排在 %1 欄之後；儲存格必須由左而右</translation>
    </message>
    <message>
        <source>the number %1 is malformed</source>
        <translation>數字%1格式錯誤</translation>
    </message>
    <message>
        <source>the shared text %1 does not exist (the file has %2)</source>
        <translation>共用文字%1不存在（檔內共有 %2 個）</translation>
    </message>
    <message>
        <source>the TRUE/FALSE value %1 is malformed</source>
        <translation>TRUE/FALSE 值%1格式錯誤</translation>
    </message>
    <message>
        <source>the cell type %1 is unknown</source>
        <translation>不明的儲存格類型%1</translation>
    </message>
    <message>
        <source>the sheet has more than %1 cells, counting the empty ones before each value; refused</source>
        <translation>工作表超過 %1 格（含每個值之前的空格），拒絕讀取</translation>
    </message>
    <message>
        <source>cannot be opened: %1</source>
        <translation>無法開啟：%1</translation>
    </message>
    <message>
        <source>is not an XLSX file or is damaged</source>
        <translation>不是 XLSX 檔，或檔案已損壞</translation>
    </message>
    <message>
        <source>cannot be written: %1</source>
        <translation>無法寫入：%1</translation>
    </message>
    <message>
        <source>a sheet holds at most %1 columns</source>
        <translation>工作表最多只能有 %1 欄</translation>
    </message>
    <message>
        <source>the number is not finite; a sheet cannot hold it</source>
        <translation>這個數字不是有限值，工作表無法存放</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>記憶體不足</translation>
    </message>
    <message>
        <source>the workbook could not be assembled</source>
        <translation>無法組成活頁簿</translation>
    </message>
    <message>
        <source>cancelled; nothing was written</source>
        <translation>已取消，沒有寫入任何檔案</translation>
    </message>
    <message>
        <source>a sheet holds at most %1 rows</source>
        <translation>工作表最多只能有 %1 列</translation>
    </message>
    <message>
        <source>%1 students are more than the %2 a class can hold (what an export of it can be read back with); split the class into smaller ones</source>
        <translation>%1 位學生超過一個班級的上限 %2 位（匯出後仍能再匯入的人數）；請把班級分成較小的班級</translation>
    </message>
    <message>
        <source>the row has more than %1 columns</source>
        <translation>這一列超過 %1 欄</translation>
    </message>
    <message>
        <source>it says it inflates to %1 MiB, more than the %2 MiB this file of the largest class takes</source>
        <translation>它標示解壓縮後有 %1 MiB，超過最大班級的這個檔案所需的 %2 MiB</translation>
    </message>
    <message>
        <source>it inflates to more than %1 times its packed size, as only a zip bomb does</source>
        <translation>它解壓縮後超過壓縮大小的 %1 倍，只有惡意的壓縮檔會這樣</translation>
    </message>
    <message>
        <source>the package has more students than the %1 a class can hold</source>
        <translation>這個檔案的學生超過一個班級最多的 %1 人</translation>
    </message>
    <message>
        <source>the package has more results than one for each of its %1 students and %2 line items</source>
        <translation>這個檔案的成績多於每位學生（%1 人）每個評分項目（%2 項）各一筆</translation>
    </message>
    <message>
        <source>the zip library</source>
        <translation>壓縮檔程式庫</translation>
    </message>
    <message>
        <source>the XLSX writing library</source>
        <translation>XLSX 寫入程式庫</translation>
    </message>
    <message>
        <source>the PDF library</source>
        <translation>PDF 程式庫</translation>
    </message>
    <message>
        <source>%1 %2 could not be loaded (%3); install the Debian package %4 and try again</source>
        <translation>無法載入%1 %2（%3）；請安裝 Debian 套件 %4 後再試一次</translation>
    </message>
    <message>
        <source>%1 %2 could not be loaded (%3); install the package that provides it and try again</source>
        <translation>無法載入%1 %2（%3）；請安裝提供它的套件後再試一次</translation>
    </message>
    <message>
        <source>cancelled; the class was not changed</source>
        <translation>已取消，班級沒有任何改變</translation>
    </message>
    <message>
        <source>the class is still being written; try again once that is done</source>
        <translation>班級還在寫入中，請等寫完再試</translation>
    </message>
</context>
<context>
    <name>school</name>
    <message>
        <source>not connected to the school&apos;s server</source>
        <translation>沒有連線到學校的伺服器</translation>
    </message>
    <message>
        <source>the connection to the school&apos;s server was lost; nothing was sent, upload again</source>
        <translation>與學校伺服器的連線中斷，沒有送出任何資料；請再上傳一次</translation>
    </message>
    <message>
        <source>the item was handed in and locked meanwhile; nothing was sent, upload again to send the rest</source>
        <translation>這個項目剛剛送繳鎖定，沒有送出任何資料；請再上傳一次送出其餘的</translation>
    </message>
    <message>
        <source>the term is handed in and locked; ask the office</source>
        <translation>這個學期已送繳鎖定，請洽教務處</translation>
    </message>
    <message>
        <source>this is not yours to change</source>
        <translation>這不是你可以修改的</translation>
    </message>
    <message>
        <source>the server refused: </source>
        <translation>伺服器拒絕：</translation>
    </message>
    <message>
        <source>%1 was not taken from a school&apos;s server (tallyfen take)</source>
        <translation>%1 不是從學校伺服器取回的（tallyfen take）</translation>
    </message>
    <message>
        <source>%1: its record of the school copy is damaged; take the section again</source>
        <translation>%1：學校副本的紀錄已損壞，請重新取回</translation>
    </message>
    <message>
        <source>seat %1 %2, %3</source>
        <translation>座號 %1 %2，%3</translation>
    </message>
    <message>
        <source>comment</source>
        <translation>導師評語</translation>
    </message>
    <message>
        <source>%1 already exists; give a new file</source>
        <translation>%1 已經存在，請給一個新檔名</translation>
    </message>
    <message>
        <source>section %1 is not one you teach, or has no grading scheme yet (tallyfen take SERVER lists yours)</source>
        <translation>第 %1 節不是你任教的班級科目，或還沒有成績計算方式（tallyfen take 伺服器 會列出你的）</translation>
    </message>
    <message>
        <source>section %1 has no items yet; add them before taking it home</source>
        <translation>第 %1 節還沒有評量項目，請先新增再取回</translation>
    </message>
    <message>
        <source>SQLite left its log beside the new file</source>
        <translation>SQLite 在新檔案旁留下了日誌</translation>
    </message>
    <message>
        <source>cannot write %1: </source>
        <translation>無法寫入 %1：</translation>
    </message>
    <message>
        <source>the section this file was taken from is gone from the server</source>
        <translation>這個檔案取回的班級科目已不在伺服器上</translation>
    </message>
    <message>
        <source>student %1 %2 (seat %3)</source>
        <translation>學生 %1 %2（座號 %3）</translation>
    </message>
    <message>
        <source>item %1</source>
        <translation>項目 %1</translation>
    </message>
    <message>
        <source>the term was handed in and locked since the copy was taken; ask the office to unlock it</source>
        <translation>取回之後這個學期已送繳鎖定，請洽教務處解除</translation>
    </message>
    <message>
        <source>the item was handed in and locked since the copy was taken; its cells stay in the file, ask the office</source>
        <translation>取回之後這個項目已送繳鎖定，這些格子留在檔案裡，請洽教務處</translation>
    </message>
    <message>
        <source>%1 cells were changed both here and on the server; choose which to keep for each (--keep mine or --keep server); nothing was sent</source>
        <translation>有 %1 格在這裡和伺服器上都改過了；請逐格選擇保留哪一個（--keep mine 或 --keep server），沒有送出任何資料</translation>
    </message>
    <message>
        <source>the text holds a NUL character; remove it</source>
        <translation>文字含有空字元（NUL），請刪掉</translation>
    </message>
    <message>
        <source>changed on the server a moment ago; nothing was sent, upload again</source>
        <translation>伺服器上剛剛有人改過，沒有送出任何資料；請再上傳一次</translation>
    </message>
    <message>
        <source>the server has the changes, but the file could not take the new versions (upload again to bring it up): </source>
        <translation>伺服器已收到修改，但檔案無法記下新的版本（請再上傳一次）：</translation>
    </message>
    <message>
        <source>section %1 is not one this login may read</source>
        <translation>第 %1 個科目班不是這個帳號可以看的</translation>
    </message>
    <message>
        <source>Semester</source>
        <translation>學期成績</translation>
    </message>
    <message>
        <source>the section&apos;s grading scheme cannot be used: </source>
        <translation>這個科目班的成績計算方式不能用：</translation>
    </message>
    <message>
        <source>on the school&apos;s server the office keeps the roster, the class and the grading scheme; only scores and comments are typed here</source>
        <translation>在學校的伺服器上，名單、班級與成績計算方式由教務處管理；這裡只能輸入成績和評語</translation>
    </message>
    <message>
        <source>scores and comments are sent one kind at a time</source>
        <translation>成績和評語要分開送出</translation>
    </message>
    <message>
        <source>this cell is not in the section</source>
        <translation>這一格不在這個科目班裡</translation>
    </message>
    <message>
        <source>a mark holds at most %1 characters</source>
        <translation>一格最多 %1 個字</translation>
    </message>
    <message>
        <source>on the school&apos;s server only scores and comments are typed here</source>
        <translation>在學校的伺服器上，這裡只能輸入成績和評語</translation>
    </message>
    <message>
        <source>the typing could not be kept in the journal %1 (%2); nothing was sent</source>
        <translation>打的字無法先存進紀錄檔 %1（%2），所以沒有送出</translation>
    </message>
    <message>
        <source>the item was handed in and locked meanwhile; ask the office</source>
        <translation>這個項目已在這段時間送繳鎖定，請洽教務處</translation>
    </message>
    <message>
        <source>the term was handed in and locked meanwhile; ask the office</source>
        <translation>這個學期已在這段時間送繳鎖定，請洽教務處</translation>
    </message>
    <message>
        <source>someone else changed the cell meanwhile; look at it and type again</source>
        <translation>別人在這段時間改過這一格，請看過再重打</translation>
    </message>
    <message>
        <source>the cell is no longer yours to change</source>
        <translation>這一格已經不是你可以修改的</translation>
    </message>
    <message>
        <source>seat %1, %2: %3</source>
        <translation>座號 %1，%2：%3</translation>
    </message>
    <message>
        <source>the comment</source>
        <translation>導師評語</translation>
    </message>
    <message>
        <source>What was typed while the connection was lost is on the school&apos;s server, except in these cells, which show the server&apos;s text again:</source>
        <translation>連線中斷時打的內容已送到學校的伺服器，只有下面這幾格被拒絕，已改回伺服器上的內容：</translation>
    </message>
    <message>
        <source>the server&apos;s certificate is not signed by a certificate authority this computer trusts (%1), or it has expired: ask the school&apos;s administrator for the school&apos;s root certificate and put it in ~/.postgresql/root.crt. </source>
        <translation>伺服器的憑證不是本機信任的憑證機構（%1）所簽發，或已過期：請向學校的管理者索取學校的根憑證，放在 ~/.postgresql/root.crt。</translation>
    </message>
    <message>
        <source>the server&apos;s certificate is made out to another name than %1: check the address, or another machine may be answering in the server&apos;s place. </source>
        <translation>伺服器的憑證不是發給 %1 的：請檢查位址，也可能是別的機器冒充伺服器在回應。</translation>
    </message>
    <message>
        <source>the server offers no encrypted connection (TLS), and the class book sends no password or score unencrypted: ask the school&apos;s administrator to turn TLS on. </source>
        <translation>伺服器不提供加密連線（TLS），而成績簿不會以未加密的方式傳送密碼或成績：請學校的管理者開啟 TLS。</translation>
    </message>
    <message>
        <source>there is no file of trusted certificate authorities at %1, so the server&apos;s certificate cannot be checked: install Debian&apos;s ca-certificates, or put the school&apos;s root certificate there</source>
        <translation>%1 沒有信任的憑證機構檔，無法檢查伺服器的憑證：請安裝 Debian 的 ca-certificates，或把學校的根憑證放在那裡</translation>
    </message>
    <message>
        <source>the file of trusted certificate authorities, %1, has a &apos;;&apos; in its name; move it to a name without one and set PGSSLROOTCERT to it</source>
        <translation>信任的憑證機構檔 %1 的名稱含有「;」：請換一個不含「;」的名稱，並把 PGSSLROOTCERT 設成它</translation>
    </message>
</context>
<context>
    <name>tallyfen</name>
    <message>
        <source>Before adjusting</source>
        <translation>調整前</translation>
    </message>
    <message>
        <source>After adjusting</source>
        <translation>調整後</translation>
    </message>
    <message>
        <source>Item or category</source>
        <translation>名稱</translation>
    </message>
    <message>
        <source>committing</source>
        <translation>送出</translation>
    </message>
    <message>
        <source>term %1%2</source>
        <translation>學期 %1%2</translation>
    </message>
    <message>
        <source>no such term</source>
        <translation>沒有這個學期</translation>
    </message>
    <message>
        <source>class %1</source>
        <translation>%1 班</translation>
    </message>
    <message>
        <source>the class %1</source>
        <translation>班級 %1</translation>
    </message>
    <message>
        <source>no such class in the term</source>
        <translation>這個學期沒有這個班級</translation>
    </message>
    <message>
        <source>the student was not added</source>
        <translation>學生沒有加入</translation>
    </message>
    <message>
        <source>; nothing was changed</source>
        <translation>；沒有做任何變更</translation>
    </message>
    <message>
        <source>; see tallyfen --help</source>
        <translation>；請見 tallyfen --help</translation>
    </message>
    <message>
        <source>admin needs a server and one of person, class, section, enrol, import</source>
        <translation>admin 需要伺服器，以及 person、class、section、enrol、import 之一</translation>
    </message>
    <message>
        <source>admin %1: wrong number of arguments</source>
        <translation>admin %1：參數個數不對</translation>
    </message>
    <message>
        <source>admin %1 needs %2</source>
        <translation>admin %1 需要 %2</translation>
    </message>
    <message>
        <source>First password of %1: </source>
        <translation>%1 的初始密碼：</translation>
    </message>
    <message>
        <source>tallyfen: no password given for the new login</source>
        <translation>tallyfen：沒有輸入新帳號的密碼</translation>
    </message>
    <message>
        <source>The same again: </source>
        <translation>再輸入一次：</translation>
    </message>
    <message>
        <source>tallyfen: the two passwords differ; nothing was changed</source>
        <translation>tallyfen：兩次輸入的密碼不同，沒有做任何變更</translation>
    </message>
    <message>
        <source>added %1 (%2)</source>
        <translation>已新增 %1（%2）</translation>
    </message>
    <message>
        <source>added class %1</source>
        <translation>已新增班級 %1</translation>
    </message>
    <message>
        <source>section %1 %2</source>
        <translation>班級科目 %1 %2</translation>
    </message>
    <message>
        <source>the scheme was not added</source>
        <translation>成績計算方式沒有加入</translation>
    </message>
    <message>
        <source>added section %1 (%2 %3, %4)</source>
        <translation>已新增科目 %1（%2 %3，%4）</translation>
    </message>
    <message>
        <source>--seat takes a whole number from 1</source>
        <translation>--seat 要給從 1 起的整數</translation>
    </message>
    <message>
        <source>seat %1</source>
        <translation>座號 %1</translation>
    </message>
    <message>
        <source>enrolled %1 %2 in %3, seat %4</source>
        <translation>已將 %1 %2 編入 %3，座號 %4</translation>
    </message>
    <message>
        <source>%1: row %2</source>
        <translation>%1：第 %2 列</translation>
    </message>
    <message>
        <source>a row needs its class, a seat number from 1 and a student number</source>
        <translation>每一列都要有班級、從 1 起的座號和學號</translation>
    </message>
    <message>
        <source>imported %1 students in %2 classes</source>
        <translation>已匯入 %1 位學生，%2 個班級</translation>
    </message>
    <message>
        <source>the file cannot be written: %1</source>
        <translation>無法寫入檔案：%1</translation>
    </message>
    <message>
        <source>%1: a class file&apos;s name must be one this system can write in UTF-8; rename the file, or run the command in a UTF-8 locale</source>
        <translation>%1：班級檔的檔名必須能以 UTF-8 表示；請把檔案改名，或在 UTF-8 語系下執行</translation>
    </message>
    <message>
        <source>Usage:
  tallyfen [CLASS.tallyfen]          open the class book window
  tallyfen --server postgresql://HOST/school
                                     open a class on the school&apos;s server (the login
                                     and password are asked; a socket folder as HOST
                                     is written with %2F for each /)
  tallyfen new CLASS.tallyfen --sheet weighted|quick [--name NAME] [--year YEAR]
           [--term TERM] [--weights W1,...,W6 | --percent P1,P2,P3]
                                     make a new class file
  tallyfen new CLASS.tallyfen --scheme TEMPLATE|FILE.tallyfen-scheme|OTHER.tallyfen
           [--name NAME] [--year YEAR] [--term TERM] [--subject NAME] [--periods N]
                                     a class with the school&apos;s own grading scheme
                                     (--scheme weighted|quick: the two sheets); on an
                                     existing class, --subject adds that subject
  tallyfen import CLASS.tallyfen ROSTER.xlsx|ROSTER.csv|ONEROSTER.zip [--worksheet NAME]
           [--subject NAME]
                                     add or update students from a spreadsheet
  tallyfen export CLASS.tallyfen OUT.xlsx|OUT.csv|OUT.pdf|OUT.zip [--encoding utf-8|big5]
           [--layout page|pair|window|overview] [--date YYYY-MM-DD] [--means]
           [--subject NAME|全科]
                                     write the class as a spreadsheet or report cards
  tallyfen export CLASS.tallyfen... -o OUT.xlsx
                                     several classes in one workbook, a sheet each
  tallyfen export CLASS.tallyfen OUT.tallyfen-scheme [--subject NAME]
                                     write the class&apos;s grading scheme
  tallyfen compute IN.xlsx|IN.csv|- -o OUT.xlsx|OUT.csv|- --sheet weighted|quick
           [--weights W1,...,W6 | --percent P1,P2,P3] [--encoding utf-8|big5]
           [--worksheet NAME]
                                     compute every student of a spreadsheet, no class file
  tallyfen compute CLASS.tallyfen -o OUT.xlsx|OUT.csv|- [--encoding utf-8|big5]
           [--subject NAME|全科]
                                     a class&apos;s results, as export writes them
  tallyfen take SERVER [--section ID OUT.tallyfen]
                                     list your sections, or take one home as a file
  tallyfen upload CLASS.tallyfen [--keep mine|server|SEAT:ITEM=mine|server]...
                                     send what changed since it was taken
  tallyfen admin SERVER person|class|section|enrol|import ...
                                     the administrator&apos;s people, classes, sections,
                                     enrolments and school roster (see the README)
SERVER is postgresql://LOGIN@HOST/DATABASE or postgresql:///DATABASE?host=FOLDER&amp;user=
LOGIN; the password is asked on the terminal or read from standard input, a line each.

The weighted sheet&apos;s weights are its four homework assignments, the midterm and the
final (default 10,10,10,10,30,30); the quick sheet&apos;s percentages are the final, the
midterm and the homework, and new and compute need them. A % sign is optional; numbers that
do not add up to 100 are taken, with a warning. &quot;-&quot; is
standard input or output, as CSV. A CSV file is written in UTF-8 with a byte order
mark (standard output without one) unless --encoding big5 is given. Report cards are
one A4 page a student (page), two A5 pages a sheet of A4 landscape (pair) or the
sheet window&apos;s picture (window); --date is the date printed on them (today), and
--means prints each item&apos;s class mean beside the score. A .zip is an IMS OneRoster 1.2
CSV package (users, categories with weights, line items, results), read and written.
--layout overview writes the class overview instead: the whole class on A4
landscape, every score, result and rank, and the class&apos;s statistics.
A class with its own grading scheme may hold several subjects (國文, 數學, …), each
with its own scheme and weekly periods (--periods, 節數). export, compute and import
then need --subject NAME; export and compute also take --subject 全科: every
subject&apos;s semester score, the average (weighted by 節數 when every subject has them,
else every subject alike) and its rank, or (.pdf) a report card with every subject.

  -h, --help      show this help
  -v, --version   show the version

Exit status: 0 success, 1 bad input, 2 bad usage, 130 cancelled (Ctrl+C), with
nothing written.
</source>
        <translation>用法：
  tallyfen [班級.tallyfen]            開啟班級成績簿視窗
  tallyfen --server postgresql://主機/school
                                     開啟學校伺服器上的班級（另外詢問帳號和密碼；
                                     主機是資料夾時，每個 / 寫成 %2F）
  tallyfen new 班級.tallyfen --sheet weighted|quick [--name 班級] [--year 學年度]
           [--term 學期] [--weights W1,...,W6 | --percent P1,P2,P3]
                                     建立新的班級檔
  tallyfen new 班級.tallyfen --scheme 範本|檔案.tallyfen-scheme|別班.tallyfen
           [--name 班級] [--year 學年度] [--term 學期] [--subject 科目] [--periods 節數]
                                     以學校自訂的成績計算方式建立班級
                                     （--scheme weighted|quick 即兩種成績單）；班級檔
                                     已存在時，--subject 為它加入這個科目
  tallyfen import 班級.tallyfen 名單.xlsx|名單.csv|OneRoster.zip [--worksheet 工作表]
           [--subject 科目]
                                     從試算表新增或更新學生
  tallyfen export 班級.tallyfen 輸出.xlsx|輸出.csv|輸出.pdf|輸出.zip [--encoding utf-8|big5]
           [--layout page|pair|window|overview] [--date YYYY-MM-DD] [--means]
           [--subject 科目|全科]
                                     把班級寫成試算表或成績通知單
  tallyfen export 班級.tallyfen... -o 輸出.xlsx
                                     多個班級寫進一個活頁簿，每班一個工作表
  tallyfen export 班級.tallyfen 輸出.tallyfen-scheme [--subject 科目]
                                     寫出班級的成績計算方式
  tallyfen compute 輸入.xlsx|輸入.csv|- -o 輸出.xlsx|輸出.csv|- --sheet weighted|quick
           [--weights W1,...,W6 | --percent P1,P2,P3] [--encoding utf-8|big5]
           [--worksheet 工作表]
                                     計算試算表裡每位學生的成績，不需班級檔
  tallyfen compute 班級.tallyfen -o 輸出.xlsx|輸出.csv|- [--encoding utf-8|big5]
           [--subject 科目|全科]
                                     班級的計算結果，和 export 寫出的一樣
  tallyfen take 伺服器 [--section 編號 輸出.tallyfen]
                                     列出你任教的班級科目，或取回本機成為班級檔
  tallyfen upload 班級.tallyfen [--keep mine|server|座號:項目=mine|server]...
                                     上傳取回之後修改的成績
  tallyfen admin 伺服器 person|class|section|enrol|import ...
                                     管理者新增人員、班級、班級科目、編班與匯入全校名單
                                     （見 README）
伺服器寫成 postgresql://帳號@主機/資料庫 或 postgresql:///資料庫?host=資料夾&amp;user=帳號；
密碼在終端機上詢問，或從標準輸入每行讀一個。

加權成績單（weighted）的百分比依序是作業1至作業4、期中考、期末考（預設
10,10,10,10,30,30）；快速成績單（quick）的百分比依序是期末考、期中考、平時作業，
new 與 compute 一定要給。% 可加可不加；加起來不是 100 也接受，但會提出警告。
「-」代表標準輸入或輸出（CSV）。CSV 檔預設以含
BOM 的 UTF-8 寫出（標準輸出不加 BOM），加 --encoding big5 則以 Big5 寫出。成績通知單
每位學生一張 A4（page）、A4 橫印兩張 A5（pair）或成績單視窗的圖（window）；
--date 是印在上面的日期（預設今天），--means 在分數旁印出全班平均。
--layout overview 則寫出成績一覽表：全班
每位學生的分數、成績與名次及全班統計，A4 橫印。.zip 是 IMS OneRoster 1.2 CSV 套件
（學生、含比重的類別、評分項目、成績），可匯入也可匯出。
自訂成績計算方式的班級可以有好幾個科目（國文、數學…），各有自己的成績計算方式與
每週節數（--periods）。這時 export、compute、import 要加 --subject 科目；export 與
compute 也接受 --subject 全科：各科學期成績、平均（每科都設了節數時依節數加權，
否則各科等權）與名次，或（.pdf）列出所有科目的成績單。

  -h, --help      顯示這份說明
  -v, --version   顯示版本

結束狀態：0 成功，1 輸入有誤，2 用法有誤，130 已取消（Ctrl+C），不寫入任何檔案。
</translation>
    </message>
    <message>
        <source>--weights is for the weighted sheet; the quick sheet takes --percent</source>
        <translation>--weights 用於加權成績單；快速成績單請用 --percent</translation>
    </message>
    <message>
        <source>--percent is for the quick sheet; the weighted sheet takes --weights</source>
        <translation>--percent 用於快速成績單；加權成績單請用 --weights</translation>
    </message>
    <message>
        <source>%1 takes %2 numbers separated by commas, not %3</source>
        <translation>%1 要 %2 個以逗號分開的數字，不是 %3 個</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a number</source>
        <translation>%1：「%2」不是數字</translation>
    </message>
    <message>
        <source>%1 add up to %2, not 100</source>
        <translation>%1 加起來是 %2，不是 100</translation>
    </message>
    <message>
        <source>weighted</source>
        <translation>加權成績單</translation>
    </message>
    <message>
        <source>quick</source>
        <translation>快速成績單</translation>
    </message>
    <message>
        <source>--encoding is utf-8 or big5, not &quot;%1&quot;</source>
        <translation>--encoding 只能是 utf-8 或 big5，不是「%1」</translation>
    </message>
    <message>
        <source>--layout is page, pair, window or overview, not &quot;%1&quot;</source>
        <translation>--layout 只能是 page、pair、window 或 overview，不是「%1」</translation>
    </message>
    <message>
        <source>--date is a date such as 2026-01-20, not &quot;%1&quot;</source>
        <translation>--date 須為日期，例如 2026-01-20，不是「%1」</translation>
    </message>
    <message>
        <source>unknown option: %1</source>
        <translation>不明的選項：%1</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 需要一個值</translation>
    </message>
    <message>
        <source>%1 takes a class file at least</source>
        <translation>%1 至少要 1 個班級檔</translation>
    </message>
    <message>
        <source>%1 takes 1 file name, not %2</source>
        <translation>%1 要 1 個檔名，不是 %2 個</translation>
    </message>
    <message>
        <source>%1 takes %2 file names, not %3</source>
        <translation>%1 要 %2 個檔名，不是 %3 個</translation>
    </message>
    <message>
        <source>--scheme %1 is no template, scheme file or class file; the templates: %2</source>
        <translation>--scheme %1 不是範本、成績計算方式檔或班級檔；範本有：%2</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>%1 is a sheet&apos;s class; only a class with its own grading scheme holds subjects</source>
        <translation>%1 是成績單班級；只有自訂成績計算方式的班級才有科目</translation>
    </message>
    <message>
        <source>%1 already holds the subject %2; give the new one another name</source>
        <translation>%1 已經有科目「%2」；請給新科目另一個名稱</translation>
    </message>
    <message>
        <source>%1: added the subject %2, the grading scheme %3; its subjects: %4</source>
        <translation>%1：已加入科目「%2」，成績計算方式 %3；班級的科目：%4</translation>
    </message>
    <message>
        <source>a class file&apos;s name ends in .tallyfen: %1</source>
        <translation>班級檔的檔名應以 .tallyfen 結尾：%1</translation>
    </message>
    <message>
        <source>--scheme and --sheet do not go together: a class has a sheet or its own grading scheme</source>
        <translation>--scheme 和 --sheet 不能同時使用：班級用成績單或自訂成績計算方式</translation>
    </message>
    <message>
        <source>--subject and --periods are for a class with its own grading scheme (--scheme)</source>
        <translation>--subject 與 --periods 只用於自訂成績計算方式的班級（--scheme）</translation>
    </message>
    <message>
        <source>--periods is the subject&apos;s weekly periods (節數), a number above 0, not %1</source>
        <translation>--periods 是科目的每週節數，須為大於 0 的數字，不能是 %1</translation>
    </message>
    <message>
        <source>--scheme and --%1 do not go together: a class has a sheet or its own grading scheme</source>
        <translation>--scheme 和 --%1 不能同時使用：班級用成績單或自訂成績計算方式</translation>
    </message>
    <message>
        <source>made %1: the grading scheme %2</source>
        <translation>已建立 %1：成績計算方式 %2</translation>
    </message>
    <message>
        <source>made %1: %2, the grading scheme %3</source>
        <translation>已建立 %1：%2，成績計算方式 %3</translation>
    </message>
    <message>
        <source>new needs --sheet weighted or --sheet quick</source>
        <translation>new 需要 --sheet weighted 或 --sheet quick</translation>
    </message>
    <message>
        <source>the quick sheet needs its three percentages: --percent P1,P2,P3</source>
        <translation>快速成績單需要三個百分比：--percent P1,P2,P3</translation>
    </message>
    <message>
        <source>made %1: the %2 sheet</source>
        <translation>已建立 %1：%2</translation>
    </message>
    <message>
        <source>made %1: %2, the %3 sheet</source>
        <translation>已建立 %1：%2，%3</translation>
    </message>
    <message>
        <source>import reads a .xlsx or .csv file or a OneRoster .zip: %1</source>
        <translation>import 只讀 .xlsx、.csv 檔或 OneRoster .zip：%1</translation>
    </message>
    <message>
        <source>: </source>
        <translation>：</translation>
    </message>
    <message>
        <source>; choose with --subject NAME</source>
        <translation>；請用 --subject 科目 選擇</translation>
    </message>
    <message>
        <source>%1 is a sheet&apos;s class; --subject is for a class with its own grading scheme</source>
        <translation>%1 是成績單班級；--subject 只用於自訂成績計算方式的班級</translation>
    </message>
    <message>
        <source>%1: %2 new students, %3 updated, %4 moved, %5 unchanged</source>
        <translation>%1：新增 %2 位學生，更新 %3 位，換座號 %4 位，%5 位不變</translation>
    </message>
    <message>
        <source>writing: %1 of %2 students</source>
        <translation>寫出中：%2 位學生已完成 %1 位</translation>
    </message>
    <message>
        <source>%1: the overview is written for a sheet&apos;s class; export the scheme class as .xlsx instead</source>
        <translation>%1：成績一覽表只用於成績單班級；自訂成績計算方式的班級請匯出 .xlsx</translation>
    </message>
    <message>
        <source>; choose with --subject NAME (--subject 全科: every subject together)</source>
        <translation>；請用 --subject 科目 選擇（--subject 全科：所有科目一起）</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>標準輸出</translation>
    </message>
    <message>
        <source>wrote %1: %2 students</source>
        <translation>已寫出 %1：%2 位學生</translation>
    </message>
    <message>
        <source>wrote %1: %2 classes, %3 students</source>
        <translation>已寫出 %1：%2 個班級，%3 位學生</translation>
    </message>
    <message>
        <source>export takes a class file and the file to write, or class files and -o OUT.xlsx</source>
        <translation>export 要 1 個班級檔和要寫出的檔名，或多個班級檔加 -o 輸出.xlsx</translation>
    </message>
    <message>
        <source>--subject is for one class file</source>
        <translation>--subject 只用於一個班級檔</translation>
    </message>
    <message>
        <source>%1 is a sheet&apos;s class; it has no grading scheme to write</source>
        <translation>%1 是成績單班級，沒有成績計算方式可以寫出</translation>
    </message>
    <message>
        <source>--%1 is not for a OneRoster .zip</source>
        <translation>--%1 不適用於 OneRoster .zip</translation>
    </message>
    <message>
        <source>a OneRoster .zip holds one class: %1</source>
        <translation>一個 OneRoster .zip 只放一個班級：%1</translation>
    </message>
    <message>
        <source>export writes a .xlsx, .csv or .pdf file or -: %1</source>
        <translation>export 只寫 .xlsx、.csv、.pdf 檔或 -：%1</translation>
    </message>
    <message>
        <source>several classes go into one .xlsx workbook, a sheet each: %1</source>
        <translation>多個班級要寫進一個 .xlsx 活頁簿，每班一個工作表：%1</translation>
    </message>
    <message>
        <source>--encoding is for a .csv file</source>
        <translation>--encoding 只用於 .csv 檔</translation>
    </message>
    <message>
        <source>--layout, --date and --means are for a .pdf file</source>
        <translation>--layout、--date 與 --means 只用於 .pdf 檔</translation>
    </message>
    <message>
        <source>compute needs -o OUT.xlsx, -o OUT.csv or -o -</source>
        <translation>compute 需要 -o 輸出.xlsx、-o 輸出.csv 或 -o -</translation>
    </message>
    <message>
        <source>a class file brings its own sheet and settings: leave out --%1</source>
        <translation>班級檔有自己的成績單與設定：請拿掉 --%1</translation>
    </message>
    <message>
        <source>compute writes a .xlsx or .csv file or -: %1</source>
        <translation>compute 只寫 .xlsx 或 .csv 檔或 -：%1</translation>
    </message>
    <message>
        <source>--subject is for a class file</source>
        <translation>--subject 只用於班級檔</translation>
    </message>
    <message>
        <source>compute reads a .xlsx or .csv file or -: %1</source>
        <translation>compute 只讀 .xlsx 或 .csv 檔或 -：%1</translation>
    </message>
    <message>
        <source>compute needs --sheet weighted or --sheet quick</source>
        <translation>compute 需要 --sheet weighted 或 --sheet quick</translation>
    </message>
    <message>
        <source>standard input</source>
        <translation>標準輸入</translation>
    </message>
    <message>
        <source>reading %1</source>
        <translation>讀取中：%1</translation>
    </message>
    <message>
        <source>Scores</source>
        <translation>成績</translation>
    </message>
    <message>
        <source>unknown command or option: %1</source>
        <translation>不明的指令或選項：%1</translation>
    </message>
    <message>
        <source>there is no setting %1</source>
        <translation>沒有第 %1 項設定</translation>
    </message>
    <message>
        <source>student id %1 is not in this class</source>
        <translation>編號 %1 的學生不在這個班級</translation>
    </message>
    <message>
        <source>A school&apos;s or another class&apos;s scheme, from its file…</source>
        <translation>學校或其他班級的成績計算方式（從檔案）…</translation>
    </message>
    <message>
        <source>%1 has its own grading scheme; it opens in the scheme window</source>
        <translation>%1 使用自訂成績計算方式，請以成績計算方式視窗開啟</translation>
    </message>
    <message>
        <source>The grading scheme to copy</source>
        <translation>要複製的成績計算方式</translation>
    </message>
    <message>
        <source>Grading schemes and classes (*.tallyfen-scheme *.tallyfen)</source>
        <translation>成績計算方式與班級檔 (*.tallyfen-scheme *.tallyfen)</translation>
    </message>
    <message>
        <source>choose the cell to paste into first</source>
        <translation>請先選擇要貼上的儲存格</translation>
    </message>
    <message>
        <source>the pasted text holds %1, which no name or score has; nothing was pasted</source>
        <translation>貼上的文字含有%1，名字和成績都不會有這種字元；沒有貼上任何內容</translation>
    </message>
    <message>
        <source>nothing to paste here: the cells are results or beyond the roster</source>
        <translation>這裡沒有可貼上的儲存格：都是計算結果或超出名單</translation>
    </message>
    <message>
        <source>nothing to empty here: the cells are results</source>
        <translation>這裡沒有可清除的儲存格：都是計算結果</translation>
    </message>
    <message>
        <source>Make-up column</source>
        <translation>補考欄</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>empty: as entered; e.g. 四捨五入 1</source>
        <translation>空白：不調整；例如 四捨五入 1</translation>
    </message>
    <message>
        <source>Move to</source>
        <translation>移到分類</translation>
    </message>
    <message>
        <source>Rounding of items</source>
        <translation>各項目四捨五入</translation>
    </message>
    <message>
        <source>The make-up column holds no make-up score; the first score counts</source>
        <translation>補考欄不是補考分數，以原始分數計</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>科目</translation>
    </message>
    <message>
        <source>Sub&amp;ject</source>
        <translation>科目(&amp;J)</translation>
    </message>
    <message>
        <source>&amp;Upload to the school…</source>
        <translation>上傳到學校(&amp;U)…</translation>
    </message>
    <message>
        <source>Connect to the &amp;school…</source>
        <translation>連線到學校(&amp;S)…</translation>
    </message>
    <message>
        <source>Not saved</source>
        <translation>沒有存入</translation>
    </message>
    <message>
        <source>connected again: everything typed is on the school&apos;s server</source>
        <translation>已重新連線：打的字都已存到學校的伺服器</translation>
    </message>
    <message>
        <source>the connection to the school&apos;s server was lost: typing goes on, kept on this computer, and is sent when it is back</source>
        <translation>與學校伺服器的連線中斷：可以繼續輸入，先存在這台電腦，連上後自動送出</translation>
    </message>
    <message>
        <source>Change &amp;history…</source>
        <translation>修改紀錄(&amp;H)…</translation>
    </message>
    <message>
        <source>Su&amp;bject</source>
        <translation>科目(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Add a subject…</source>
        <translation>新增科目(&amp;A)…</translation>
    </message>
    <message>
        <source>&amp;Rename the subject…</source>
        <translation>重新命名科目(&amp;R)…</translation>
    </message>
    <message>
        <source>Weekly &amp;periods…</source>
        <translation>每週節數(&amp;P)…</translation>
    </message>
    <message>
        <source>Re&amp;move the subject…</source>
        <translation>移除科目(&amp;D)…</translation>
    </message>
    <message>
        <source>Every subject (each semester score and the average)</source>
        <translation>全科（各科成績與平均）</translation>
    </message>
    <message>
        <source>add the subject %1</source>
        <translation>新增科目%1</translation>
    </message>
    <message>
        <source>rename the subject %1 to %2</source>
        <translation>把科目%1改名為%2</translation>
    </message>
    <message>
        <source>set the weekly periods of %1</source>
        <translation>設定%1的節數</translation>
    </message>
    <message>
        <source>remove the subject %1</source>
        <translation>移除科目%1</translation>
    </message>
    <message>
        <source>Add a subject</source>
        <translation>新增科目</translation>
    </message>
    <message>
        <source>The new subject&apos;s name (it starts with the grading scheme of %1):</source>
        <translation>新科目的名稱（先沿用「%1」的成績計算方式）：</translation>
    </message>
    <message>
        <source>Rename the subject</source>
        <translation>重新命名科目</translation>
    </message>
    <message>
        <source>The new name of %1:</source>
        <translation>「%1」的新名稱：</translation>
    </message>
    <message>
        <source>Weekly periods</source>
        <translation>每週節數</translation>
    </message>
    <message>
        <source>Weekly periods of %1 (empty: not set):</source>
        <translation>「%1」每週的節數（空白：不設）：</translation>
    </message>
    <message>
        <source>Remove the subject</source>
        <translation>移除科目</translation>
    </message>
    <message>
        <source>%1 still holds %2 scores. Removing the subject empties them too (Ctrl+Z brings them back). Remove it?</source>
        <translation>「%1」還有 %2 筆分數。移除這個科目會一併清除這些分數（可以用 Ctrl+Z 復原）。要移除嗎？</translation>
    </message>
    <message>
        <source>Choose the subject to import into first (科目, Alt+J)</source>
        <translation>請先選擇要匯入的科目（科目，Alt+J）</translation>
    </message>
    <message>
        <source>Changes of %1&apos;s %2</source>
        <translation>%1 的%2修改紀錄</translation>
    </message>
    <message>
        <source>Who</source>
        <translation>修改者</translation>
    </message>
    <message>
        <source>When</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>修改前</translation>
    </message>
    <message>
        <source>After</source>
        <translation>修改後</translation>
    </message>
    <message>
        <source>take needs a server and, with --section, the class file to make</source>
        <translation>take 需要伺服器，以及加上 --section 時要建立的班級檔</translation>
    </message>
    <message>
        <source>give both --section ID and the class file to make, or neither to list your sections</source>
        <translation>請同時給 --section 編號和要建立的班級檔，或都不給以列出你的班級科目</translation>
    </message>
    <message>
        <source>tallyfen: you teach no section on this server</source>
        <translation>tallyfen：你在這個伺服器上沒有任教的班級科目</translation>
    </message>
    <message>
        <source>--section takes a section&apos;s number (tallyfen take SERVER lists them)</source>
        <translation>--section 要給班級科目的編號（tallyfen take 伺服器 會列出）</translation>
    </message>
    <message>
        <source>took section %1 home as %2; upload it with tallyfen upload %2</source>
        <translation>已將第 %1 節取回本機為 %2；用 tallyfen upload %2 上傳</translation>
    </message>
    <message>
        <source>upload needs the class file taken home</source>
        <translation>upload 需要取回的班級檔</translation>
    </message>
    <message>
        <source>--keep takes mine, server, or SEAT:ITEM=mine|server, not %1</source>
        <translation>--keep 要給 mine、server 或 座號:項目=mine|server，而不是 %1</translation>
    </message>
    <message>
        <source>--keep %1:%2: no such conflict</source>
        <translation>--keep %1:%2：沒有這一格衝突</translation>
    </message>
    <message>
        <source>seat %1 %2, %3</source>
        <translation>座號 %1 %2，%3</translation>
    </message>
    <message>
        <source>conflict: %1: taken %2; mine %3 (%4, since %5); server %6 (%7, %8)</source>
        <translation>衝突：%1：取回時 %2；我的 %3（%4，%5 之後）；伺服器 %6（%7，%8）</translation>
    </message>
    <message>
        <source>not sent: %1 %2: locked</source>
        <translation>未送出：%1 %2：已鎖定</translation>
    </message>
    <message>
        <source>not sent: %1 %2: comments are the homeroom teacher&apos;s</source>
        <translation>未送出：%1 %2：評語由導師填寫</translation>
    </message>
    <message>
        <source>cells changed both here and on the server; keep one of each with --keep mine, --keep server or --keep SEAT:ITEM=mine|server; nothing was sent</source>
        <translation>有格子在這裡和伺服器上都改過了；請用 --keep mine、--keep server 或 --keep 座號:項目=mine|server 逐格選擇，沒有送出任何資料</translation>
    </message>
    <message>
        <source>uploaded: %1 cells sent, %2 taken from the server, %3 kept in the file only</source>
        <translation>已上傳：送出 %1 格，從伺服器取得 %2 格，%3 格只留在檔案裡</translation>
    </message>
    <message>
        <source>not sent: %1: only in this file; the section&apos;s items and students are kept on the server</source>
        <translation>未送出：%1：只在這個檔案裡；班級科目的項目和學生以伺服器上的為準</translation>
    </message>
    <message>
        <source>some of the file was not sent; see above</source>
        <translation>檔案裡有些沒有送出，見上</translation>
    </message>
    <message>
        <source>some cells were not sent; see above</source>
        <translation>有些格子沒有送出，見上</translation>
    </message>
    <message>
        <source>%1 is not a server (postgresql://HOST/DATABASE, or postgresql:///DATABASE?host=FOLDER)</source>
        <translation>%1 不是伺服器位址（postgresql://主機/資料庫，或 postgresql:///資料庫?host=資料夾）</translation>
    </message>
    <message>
        <source>a password is never given on the command line; it is asked for</source>
        <translation>密碼不能寫在命令列上，會另外詢問</translation>
    </message>
    <message>
        <source>%1 names no login (postgresql://LOGIN@HOST/DATABASE)</source>
        <translation>%1 沒有帳號（postgresql://帳號@主機/資料庫）</translation>
    </message>
    <message>
        <source>Password of %1: </source>
        <translation>%1 的密碼：</translation>
    </message>
    <message>
        <source>tallyfen: no password given</source>
        <translation>tallyfen：沒有輸入密碼</translation>
    </message>
    <message>
        <source>write it as postgresql://HOST/school (a socket folder as HOST written with %2F for each /)</source>
        <translation>請寫成 postgresql://主機/school（主機是資料夾時，每個 / 寫成 %2F）</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no school server&apos;s address; </source>
        <translation>「%1」不是學校伺服器的位址；</translation>
    </message>
    <message>
        <source>the address holds a password, which would stay in the shell&apos;s history and the list of processes; leave it out: the class book asks for it</source>
        <translation>位址裡有密碼，會留在命令紀錄和程序清單裡；請拿掉，成績簿會另外詢問密碼</translation>
    </message>
    <message>
        <source>the address takes no options after ? or #; </source>
        <translation>位址後面不能有 ? 或 # 的選項；</translation>
    </message>
    <message>
        <source>the address&apos;s port is a number from 1 to 65535; </source>
        <translation>位址的連接埠是 1 到 65535 的數字；</translation>
    </message>
    <message>
        <source>the address names no host; </source>
        <translation>位址沒有主機；</translation>
    </message>
    <message>
        <source>the address names no database; </source>
        <translation>位址沒有資料庫名稱；</translation>
    </message>
    <message>
        <source>Connect to the school</source>
        <translation>連線到學校</translation>
    </message>
    <message>
        <source>&amp;Address</source>
        <translation>位址(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Login</source>
        <translation>帳號(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Password</source>
        <translation>密碼(&amp;P)</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>位址</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>帳號</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密碼</translation>
    </message>
    <message>
        <source>&amp;Remember the password in the desktop&apos;s keyring</source>
        <translation>記住密碼（存在桌面的鑰匙圈）(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>連線(&amp;C)</translation>
    </message>
    <message>
        <source>Your classes</source>
        <translation>你的科目班</translation>
    </message>
    <message>
        <source>there is no keyring on this desktop: the password was not remembered and will be asked next time</source>
        <translation>這個桌面沒有鑰匙圈：密碼沒有記住，下次會再詢問</translation>
    </message>
    <message>
        <source>this login has no class to open</source>
        <translation>這個帳號沒有可以開啟的科目班</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>平均</translation>
    </message>
    <message>
        <source>Rank</source>
        <translation>名次</translation>
    </message>
    <message>
        <source>Average (%1)</source>
        <translation>平均（%1）</translation>
    </message>
    <message>
        <source>%1 students</source>
        <translation>共 %1 位學生</translation>
    </message>
    <message>
        <source>students: %1</source>
        <translation>人數 %1</translation>
    </message>
    <message>
        <source>Changed here and on the server</source>
        <translation>這裡和伺服器上都改過</translation>
    </message>
    <message>
        <source>These cells were changed both in this file and on the school&apos;s server since the copy was taken. Keep one text of each; nothing is sent until every one is decided.</source>
        <translation>取回之後，這些格子在這個檔案和學校伺服器上都改過了。請逐格選擇保留哪一個；全部決定之前不會送出任何資料。</translation>
    </message>
    <message>
        <source>Seat</source>
        <translation>座號</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>姓名</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>項目</translation>
    </message>
    <message>
        <source>Taken</source>
        <translation>取回時</translation>
    </message>
    <message>
        <source>Mine</source>
        <translation>我的</translation>
    </message>
    <message>
        <source>Server&apos;s</source>
        <translation>伺服器的</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>保留</translation>
    </message>
    <message>
        <source>%1 (%2, after %3)</source>
        <translation>%1（%2，%3 之後）</translation>
    </message>
    <message>
        <source>%1 (%2, %3)</source>
        <translation>%1（%2，%3）</translation>
    </message>
    <message>
        <source>(choose)</source>
        <translation>（請選擇）</translation>
    </message>
    <message>
        <source>keep mine</source>
        <translation>保留我的</translation>
    </message>
    <message>
        <source>take the server&apos;s</source>
        <translation>用伺服器的</translation>
    </message>
    <message>
        <source>Keep, seat %1 %2</source>
        <translation>保留，座號 %1 %2</translation>
    </message>
    <message>
        <source>Keep all mine</source>
        <translation>全部保留我的</translation>
    </message>
    <message>
        <source>Take all the server&apos;s</source>
        <translation>全部用伺服器的</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>上傳</translation>
    </message>
    <message>
        <source>Upload to the school</source>
        <translation>上傳到學校</translation>
    </message>
    <message>
        <source>Password of %1:</source>
        <translation>%1 的密碼：</translation>
    </message>
    <message>
        <source>%1 cells sent, %2 taken from the server.</source>
        <translation>送出 %1 格，從伺服器取得 %2 格。</translation>
    </message>
    <message>
        <source>%1 cells stay in the file only: </source>
        <translation>%1 格只留在檔案裡：</translation>
    </message>
    <message>
        <source>comments are the homeroom teacher&apos;s</source>
        <translation>評語由導師填寫</translation>
    </message>
    <message>
        <source>Not sent, only in this file: %1</source>
        <translation>未送出，只在這個檔案裡：%1</translation>
    </message>
    <message>
        <source>Connect to the school…</source>
        <translation>連線到學校…</translation>
    </message>
    <message>
        <source>--server takes the school&apos;s address, as postgresql://HOST/school; see tallyfen --help</source>
        <translation>--server 後面接學校伺服器的位址，例如 postgresql://主機/school；請見 tallyfen --help</translation>
    </message>
    <message>
        <source>one class file at most; see tallyfen --help</source>
        <translation>最多只能開啟一個班級檔；請見 tallyfen --help</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>檔案(&amp;F)</translation>
    </message>
    <message>
        <source>File</source>
        <translation>檔案</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編輯(&amp;E)</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編輯</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>檢視(&amp;V)</translation>
    </message>
    <message>
        <source>View</source>
        <translation>檢視</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>視窗(&amp;W)</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>視窗</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>說明(&amp;H)</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>說明</translation>
    </message>
    <message>
        <source>&amp;New Class…</source>
        <translation>新增班級(&amp;N)…</translation>
    </message>
    <message>
        <source>Create a new class file</source>
        <translation>建立新的班級檔</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>開啟(&amp;O)…</translation>
    </message>
    <message>
        <source>Open a class file</source>
        <translation>開啟班級檔</translation>
    </message>
    <message>
        <source>&amp;Recent</source>
        <translation>最近開啟(&amp;R)</translation>
    </message>
    <message>
        <source>Class files opened lately</source>
        <translation>最近開啟的班級檔</translation>
    </message>
    <message>
        <source>Save &amp;As…</source>
        <translation>另存新檔(&amp;A)…</translation>
    </message>
    <message>
        <source>Save the class as another class file and open it in a new window (for a full disk or a file gone)</source>
        <translation>把班級存成另一個班級檔，在新視窗開啟（磁碟滿了或檔案不見時用）</translation>
    </message>
    <message>
        <source>&amp;Import…</source>
        <translation>匯入(&amp;I)…</translation>
    </message>
    <message>
        <source>Add or update students from a spreadsheet (XLSX, CSV)</source>
        <translation>從試算表（XLSX、CSV）新增或更新學生</translation>
    </message>
    <message>
        <source>&amp;Export…</source>
        <translation>匯出(&amp;E)…</translation>
    </message>
    <message>
        <source>Write the class as a spreadsheet (XLSX, CSV) or report cards (PDF)</source>
        <translation>把班級寫成試算表（XLSX、CSV）或成績單（PDF）</translation>
    </message>
    <message>
        <source>&amp;Print Report Cards…</source>
        <translation>列印成績單(&amp;P)…</translation>
    </message>
    <message>
        <source>Preview and print the report cards of the chosen or all students, one page each</source>
        <translation>預覽並列印選取的或全部學生的成績單，每人一頁</translation>
    </message>
    <message>
        <source>Print Report Cards, &amp;2 a Sheet…</source>
        <translation>列印成績單，每張兩份(&amp;2)…</translation>
    </message>
    <message>
        <source>A4 landscape, two A5 report cards a sheet with a cutting line between</source>
        <translation>A4 橫印，每張兩份 A5 成績單，中間畫裁切線</translation>
    </message>
    <message>
        <source>Print the C&amp;lass List…</source>
        <translation>列印成績一覽表(&amp;L)…</translation>
    </message>
    <message>
        <source>The whole class&apos;s scores, results, ranks and figures, A4 landscape, the header row on every page</source>
        <translation>全班的分數、成績、名次與統計，A4 橫印，每頁都有標題列</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>結束(&amp;X)</translation>
    </message>
    <message>
        <source>Close this class</source>
        <translation>關閉這個班級</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>復原(&amp;U)</translation>
    </message>
    <message>
        <source>Undo the last step</source>
        <translation>復原上一步</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>重做(&amp;R)</translation>
    </message>
    <message>
        <source>Redo an undone step</source>
        <translation>重做復原的一步</translation>
    </message>
    <message>
        <source>&amp;Add Student</source>
        <translation>新增學生(&amp;A)</translation>
    </message>
    <message>
        <source>Add a student at the end of the roster</source>
        <translation>在名單最後加一位學生</translation>
    </message>
    <message>
        <source>&amp;Delete Students</source>
        <translation>刪除學生(&amp;D)</translation>
    </message>
    <message>
        <source>Delete the chosen students</source>
        <translation>刪除選取的學生</translation>
    </message>
    <message>
        <source>&amp;Transfer Out / Back</source>
        <translation>轉出／回到班上(&amp;T)</translation>
    </message>
    <message>
        <source>Mark the chosen students as transferred out (keeping every score), or bring transferred students back</source>
        <translation>把選取的學生標為轉出（保留所有成績），或讓轉出的學生回到班上</translation>
    </message>
    <message>
        <source>Class &amp;Settings…</source>
        <translation>班級設定(&amp;S)…</translation>
    </message>
    <message>
        <source>The class&apos;s name, school year, term and report card settings</source>
        <translation>班級名稱、學年度、學期與成績單的設定</translation>
    </message>
    <message>
        <source>Insert a Co&amp;mmon Comment…</source>
        <translation>插入常用評語(&amp;M)…</translation>
    </message>
    <message>
        <source>Add one of the class settings&apos; common comments after the current student&apos;s comment</source>
        <translation>把班級設定裡的一則常用評語加到目前學生的評語後面</translation>
    </message>
    <message>
        <source>&amp;Copy Column</source>
        <translation>複製欄位(&amp;C)</translation>
    </message>
    <message>
        <source>Copy the current column to the clipboard by seat, one student a line, to paste into a web form of scores</source>
        <translation>依座號順序把目前這一欄複製到剪貼簿，一行一位，可貼到網頁的成績輸入表</translation>
    </message>
    <message>
        <source>&amp;Find</source>
        <translation>尋找(&amp;F)</translation>
    </message>
    <message>
        <source>Filter the roster by name, seat or student number</source>
        <translation>依姓名、座號或學號篩選名單</translation>
    </message>
    <message>
        <source>&amp;Sheet</source>
        <translation>成績表(&amp;S)</translation>
    </message>
    <message>
        <source>Show or hide the sheet below</source>
        <translation>顯示或隱藏下方的成績表</translation>
    </message>
    <message>
        <source>Sheet in Its Own &amp;Window</source>
        <translation>成績表另開視窗(&amp;W)</translation>
    </message>
    <message>
        <source>Put the sheet in a window of its own, or back below the roster</source>
        <translation>把成績表放到自己的視窗，或放回名單下方</translation>
    </message>
    <message>
        <source>Class S&amp;tatistics</source>
        <translation>全班統計(&amp;T)</translation>
    </message>
    <message>
        <source>Show or hide the class statistics</source>
        <translation>顯示或隱藏全班統計</translation>
    </message>
    <message>
        <source>S&amp;ort</source>
        <translation>排序(&amp;O)</translation>
    </message>
    <message>
        <source>Sort the roster by a column</source>
        <translation>依一欄排序名單</translation>
    </message>
    <message>
        <source>Go to the Ro&amp;ster</source>
        <translation>到名單(&amp;L)</translation>
    </message>
    <message>
        <source>Move the cursor to the roster&apos;s current cell</source>
        <translation>把游標移到名單目前的儲存格</translation>
    </message>
    <message>
        <source>&amp;Go to the Sheet</source>
        <translation>到成績表(&amp;G)</translation>
    </message>
    <message>
        <source>Move the cursor to the sheet&apos;s first score</source>
        <translation>把游標移到成績表的第一個分數</translation>
    </message>
    <message>
        <source>Go to the &amp;Class Statistics</source>
        <translation>到全班統計(&amp;C)</translation>
    </message>
    <message>
        <source>Move the cursor to the class statistics</source>
        <translation>把游標移到全班統計</translation>
    </message>
    <message>
        <source>&amp;Next Area</source>
        <translation>下一個區域(&amp;N)</translation>
    </message>
    <message>
        <source>The roster, find, the sheet and the class statistics in turn</source>
        <translation>名單、尋找、成績表、全班統計依序輪流</translation>
    </message>
    <message>
        <source>&amp;Previous Area</source>
        <translation>上一個區域(&amp;P)</translation>
    </message>
    <message>
        <source>In turn the other way</source>
        <translation>依相反的順序輪流</translation>
    </message>
    <message>
        <source>&amp;All Classes…</source>
        <translation>全部班級(&amp;A)…</translation>
    </message>
    <message>
        <source>The open and recent classes side by side, to compare and export</source>
        <translation>開啟的與最近的班級並排比較，並可匯出</translation>
    </message>
    <message>
        <source>&amp;Next Class</source>
        <translation>下一個班級(&amp;N)</translation>
    </message>
    <message>
        <source>Switch to the next open class</source>
        <translation>切換到下一個開啟的班級</translation>
    </message>
    <message>
        <source>&amp;Previous Class</source>
        <translation>上一個班級(&amp;P)</translation>
    </message>
    <message>
        <source>Switch to the previous open class</source>
        <translation>切換到上一個開啟的班級</translation>
    </message>
    <message>
        <source>Open classes</source>
        <translation>開啟的班級</translation>
    </message>
    <message>
        <source>&amp;How to Use</source>
        <translation>使用說明(&amp;H)</translation>
    </message>
    <message>
        <source>How to use the class book</source>
        <translation>如何使用班級成績簿</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>關於(&amp;A)</translation>
    </message>
    <message>
        <source>Version and licence</source>
        <translation>版本與授權</translation>
    </message>
    <message>
        <source>Students</source>
        <translation>人數</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>平均</translation>
    </message>
    <message>
        <source>Median</source>
        <translation>中位數</translation>
    </message>
    <message>
        <source>Standard deviation</source>
        <translation>標準差</translation>
    </message>
    <message>
        <source>Highest</source>
        <translation>最高</translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation>最低</translation>
    </message>
    <message>
        <source>Failing</source>
        <translation>不及格</translation>
    </message>
    <message>
        <source>By the Current Column, &amp;Ascending</source>
        <translation>依目前欄由小到大(&amp;A)</translation>
    </message>
    <message>
        <source>By the Current Column, &amp;Descending</source>
        <translation>依目前欄由大到小(&amp;D)</translation>
    </message>
    <message>
        <source>By %1</source>
        <translation>依%1排序</translation>
    </message>
    <message>
        <source>Class Book</source>
        <translation>班級成績簿</translation>
    </message>
    <message>
        <source>%1 — %2 — Class Book</source>
        <translation>%1 — %2 — 班級成績簿</translation>
    </message>
    <message>
        <source>%1 — Class Book</source>
        <translation>%1 — 班級成績簿</translation>
    </message>
    <message>
        <source>Roster</source>
        <translation>學生名單</translation>
    </message>
    <message>
        <source>Roster&apos;s fixed columns: seat, student number, name</source>
        <translation>名單固定欄：座號、學號、姓名</translation>
    </message>
    <message>
        <source>Roster&apos;s fixed columns: results</source>
        <translation>名單固定欄：計算結果</translation>
    </message>
    <message>
        <source>Find a student</source>
        <translation>尋找學生</translation>
    </message>
    <message>
        <source>Find a name, seat or student number</source>
        <translation>尋找姓名、座號或學號</translation>
    </message>
    <message>
        <source>Class statistics</source>
        <translation>全班統計</translation>
    </message>
    <message>
        <source>Chart of totals</source>
        <translation>總分分布圖</translation>
    </message>
    <message>
        <source>Totals (in bands of 10 points)</source>
        <translation>總分分布（每 10 分一組）</translation>
    </message>
    <message>
        <source>%1 to %2 points: %3 students</source>
        <translation>%1 到 %2 分：%3 人</translation>
    </message>
    <message>
        <source>below 0 points: %1 students, above 100 points: %2 students</source>
        <translation>低於 0 分：%1 人，高於 100 分：%2 人</translation>
    </message>
    <message>
        <source>Sheet</source>
        <translation>成績表</translation>
    </message>
    <message>
        <source>Choose a student in the roster</source>
        <translation>請在名單中選一位學生</translation>
    </message>
    <message>
        <source>Transferred</source>
        <translation>轉出</translation>
    </message>
    <message>
        <source>%1 is above 100</source>
        <translation>%1 超過 100</translation>
    </message>
    <message>
        <source>%1 is below 0</source>
        <translation>%1 低於 0</translation>
    </message>
    <message>
        <source>%1 is no score; counted as 0</source>
        <translation>%1 不是分數，以 0 計</translation>
    </message>
    <message>
        <source>; %1 scores outside 0 to 100</source>
        <translation>；%1 格分數超出 0 到 100</translation>
    </message>
    <message>
        <source>; %1 texts counted as 0</source>
        <translation>；%1 格文字以 0 計</translation>
    </message>
    <message>
        <source>the percentages add up to %1%, not 100%</source>
        <translation>百分比合計 %1%，不是 100%</translation>
    </message>
    <message>
        <source>Percentages in all</source>
        <translation>百分比合計</translation>
    </message>
    <message>
        <source>%1 of %2 entered</source>
        <translation>已輸入 %1／%2 位</translation>
    </message>
    <message>
        <source>pasted %1 rows</source>
        <translation>貼上 %1 列</translation>
    </message>
    <message>
        <source>; %1 more rows beyond the roster not pasted</source>
        <translation>；另有 %1 列超出名單，未貼上</translation>
    </message>
    <message>
        <source>; %1 more cells are results or beyond the last column, not pasted</source>
        <translation>；另有 %1 格是計算結果或超出最後一欄，未貼上</translation>
    </message>
    <message>
        <source>seat %1 %2, “%3”: </source>
        <translation>%1 號 %2，「%3」：</translation>
    </message>
    <message>
        <source>the pasted text has %1 characters, a cell holds at most %2; not pasted</source>
        <translation>貼上的文字有 %1 個字元，一格最多 %2 個，未貼上</translation>
    </message>
    <message>
        <source>a cell holds at most %1 characters</source>
        <translation>一格最多 %1 個字元</translation>
    </message>
    <message>
        <source>Status bar</source>
        <translation>狀態列</translation>
    </message>
    <message>
        <source>%1&apos;s %2: %3</source>
        <translation>%1 的%2：%3</translation>
    </message>
    <message>
        <source>%1 students match</source>
        <translation>符合 %1 位學生</translation>
    </message>
    <message>
        <source>seat %1 %2</source>
        <translation>%1 號 %2</translation>
    </message>
    <message>
        <source>Class</source>
        <translation>班級</translation>
    </message>
    <message>
        <source>Pass rate</source>
        <translation>及格率</translation>
    </message>
    <message>
        <source>Top 12%</source>
        <translation>頂標</translation>
    </message>
    <message>
        <source>Middle 50%</source>
        <translation>均標</translation>
    </message>
    <message>
        <source>Bottom 12%</source>
        <translation>底標</translation>
    </message>
    <message>
        <source>All classes</source>
        <translation>全部班級</translation>
    </message>
    <message>
        <source>cannot be opened</source>
        <translation>無法開啟</translation>
    </message>
    <message>
        <source>Export Every Class to One &amp;Workbook…</source>
        <translation>各班成績匯出成一個活頁簿(&amp;W)…</translation>
    </message>
    <message>
        <source>XLSX workbook (*.xlsx)</source>
        <translation>XLSX 活頁簿 (*.xlsx)</translation>
    </message>
    <message>
        <source>XLSX workbook (*.xlsx);;CSV comma-separated (*.csv)</source>
        <translation>XLSX 活頁簿 (*.xlsx);;CSV 逗號分隔 (*.csv)</translation>
    </message>
    <message>
        <source>Typing %1&apos;s %2</source>
        <translation>輸入 %1 的%2</translation>
    </message>
    <message>
        <source>Change the class settings</source>
        <translation>修改班級設定</translation>
    </message>
    <message>
        <source>Paste %1 cells</source>
        <translation>貼上 %1 格</translation>
    </message>
    <message>
        <source>Clear %1 cells</source>
        <translation>清除 %1 格</translation>
    </message>
    <message>
        <source>Change %1 on the sheet</source>
        <translation>在成績表修改 %1</translation>
    </message>
    <message>
        <source>Import %1</source>
        <translation>匯入 %1</translation>
    </message>
    <message>
        <source>Add a student</source>
        <translation>新增學生</translation>
    </message>
    <message>
        <source>Delete %1 students</source>
        <translation>刪除 %1 位學生</translation>
    </message>
    <message>
        <source>Change the class&apos;s information</source>
        <translation>修改班級資料</translation>
    </message>
    <message>
        <source>Change the school&apos;s information and the common comments</source>
        <translation>修改學校資料與常用評語</translation>
    </message>
    <message>
        <source>Add a common comment to %1&apos;s comment</source>
        <translation>在 %1 的評語加上常用評語</translation>
    </message>
    <message>
        <source>No common comments yet: type them in Class Settings, one a line.</source>
        <translation>還沒有常用評語：請在「班級設定」裡輸入，一行一則。</translation>
    </message>
    <message>
        <source>Choose a student in the roster first.</source>
        <translation>請先在名單上選一位學生。</translation>
    </message>
    <message>
        <source>Copied “%1” of %2 students (by seat)</source>
        <translation>已複製「%1」%2 位學生的資料（依座號）</translation>
    </message>
    <message>
        <source>Tick %1&apos;s %2</source>
        <translation>勾選 %1 的%2</translation>
    </message>
    <message>
        <source>%1 students transferred out</source>
        <translation>%1 位學生轉出</translation>
    </message>
    <message>
        <source>%1 students back in class</source>
        <translation>%1 位學生回到班上</translation>
    </message>
    <message>
        <source>Tick %1 cells</source>
        <translation>勾選 %1 格</translation>
    </message>
    <message>
        <source>Untick %1 cells</source>
        <translation>取消勾選 %1 格</translation>
    </message>
    <message>
        <source>Class file (*.tallyfen)</source>
        <translation>班級檔 (*.tallyfen)</translation>
    </message>
    <message>
        <source>Spreadsheet (*.xlsx *.csv);;OneRoster 1.2 CSV package (*.zip)</source>
        <translation>試算表 (*.xlsx *.csv);;OneRoster 1.2 CSV 套件 (*.zip)</translation>
    </message>
    <message>
        <source>XLSX workbook (*.xlsx);;CSV comma-separated (*.csv);;Report cards PDF (*.pdf);;OneRoster 1.2 CSV package (*.zip)</source>
        <translation>XLSX 活頁簿 (*.xlsx);;CSV 逗號分隔 (*.csv);;成績單 PDF (*.pdf);;OneRoster 1.2 CSV 套件 (*.zip)</translation>
    </message>
    <message>
        <source>New class</source>
        <translation>新增班級</translation>
    </message>
    <message>
        <source>Import a spreadsheet</source>
        <translation>匯入試算表</translation>
    </message>
    <message>
        <source>Export the class</source>
        <translation>匯出班級</translation>
    </message>
    <message>
        <source>Print report cards</source>
        <translation>列印成績單</translation>
    </message>
    <message>
        <source>Print the class list</source>
        <translation>列印成績一覽表</translation>
    </message>
    <message>
        <source>Class settings</source>
        <translation>班級設定</translation>
    </message>
    <message>
        <source>Report card preview, one page a student; Ctrl+P prints</source>
        <translation>成績單預覽，每位學生一頁；Ctrl+P 列印</translation>
    </message>
    <message>
        <source>%1 added, %2 updated, %3 with a new seat, %4 unchanged.</source>
        <translation>新增 %1 位、更新 %2 位、換座號 %3 位，%4 位不變。</translation>
    </message>
    <message>
        <source>Marked as transferred out: %1</source>
        <translation>標為轉出：%1</translation>
    </message>
    <message>
        <source>Import preview: %1</source>
        <translation>匯入預覽：%1</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>匯入</translation>
    </message>
    <message>
        <source>Mark %1 as transferred out</source>
        <translation>將 %1 標為轉出</translation>
    </message>
    <message>
        <source>Import %1, %2 transferred out</source>
        <translation>匯入 %1，%2 位轉出</translation>
    </message>
    <message>
        <source>Exported %1</source>
        <translation>已匯出 %1</translation>
    </message>
    <message>
        <source>Delete %1 students: %2?
(Undo brings them back.)</source>
        <translation>刪除 %1 位學生：%2？
（可以用「復原」找回。）</translation>
    </message>
    <message>
        <source>Whose report cards to print?</source>
        <translation>要列印哪些學生的成績單？</translation>
    </message>
    <message>
        <source>The %1 chosen students</source>
        <translation>選取的 %1 位學生</translation>
    </message>
    <message>
        <source>All %1 students</source>
        <translation>全部 %1 位學生</translation>
    </message>
    <message>
        <source>This class has no students yet.</source>
        <translation>這個班級還沒有學生。</translation>
    </message>
    <message>
        <source>Classes opened lately:</source>
        <translation>最近開啟的班級：</translation>
    </message>
    <message>
        <source>Open the chosen class</source>
        <translation>開啟選取的班級</translation>
    </message>
    <message>
        <source>(no class opened lately)</source>
        <translation>（沒有最近開啟的班級）</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>（無）</translation>
    </message>
    <message>
        <source>%1 (read only)</source>
        <translation>%1（唯讀）</translation>
    </message>
    <message>
        <source>Read only: %1. It can be viewed, exported and printed, not changed.</source>
        <translation>唯讀：%1。可以檢視、匯出與列印，不能修改。</translation>
    </message>
    <message>
        <source>The class file is gone</source>
        <translation>班級檔不見了</translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation>另存新檔…</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>另存新檔</translation>
    </message>
    <message>
        <source>Not saved: %1</source>
        <translation>未存檔：%1</translation>
    </message>
    <message>
        <source>School year</source>
        <translation>學年度</translation>
    </message>
    <message>
        <source>Term</source>
        <translation>學期</translation>
    </message>
    <message>
        <source>School</source>
        <translation>學校名稱</translation>
    </message>
    <message>
        <source>Class teacher</source>
        <translation>導師姓名</translation>
    </message>
    <message>
        <source>Date printed</source>
        <translation>列印日期</translation>
    </message>
    <message>
        <source>Minguo era (115-1-20)</source>
        <translation>民國（中華民國 115 年 1 月 20 日）</translation>
    </message>
    <message>
        <source>Common era (2026-1-20)</source>
        <translation>西元（2026 年 1 月 20 日）</translation>
    </message>
    <message>
        <source>Common comments (one a line)</source>
        <translation>常用評語（一行一則）</translation>
    </message>
    <message>
        <source>Weighted sheet (homework, midterm, final, each with its percentage)</source>
        <translation>加權成績表（作業、期中考、期末考，各有百分比）</translation>
    </message>
    <message>
        <source>Quick sheet (final, midterm, homework percentages)</source>
        <translation>快速成績表（期末考、期中考、平時作業百分比）</translation>
    </message>
    <message>
        <source>%1 percentage</source>
        <translation>%1百分比</translation>
    </message>
    <message>
        <source>Level %1 score</source>
        <translation>第%1級分數</translation>
    </message>
    <message>
        <source>Final exam percentage</source>
        <translation>期末考百分比</translation>
    </message>
    <message>
        <source>Midterm percentage</source>
        <translation>期中考百分比</translation>
    </message>
    <message>
        <source>Homework percentage</source>
        <translation>平時作業百分比</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Class Book&lt;/h3&gt;&lt;p&gt;One row a student: seat, student number, name, then the sheet&apos;s scores, and last the results on grey (not typed in; a total below 60 in red).&lt;/p&gt;&lt;p&gt;Typing in a score cell replaces the score; the file and the results follow every key. Enter moves down to the next student in the same column, Tab to the right. A block of scores copied from a spreadsheet is pasted with Ctrl+V from the chosen cell (one undo step).&lt;/p&gt;&lt;p&gt;The sheet below shows the chosen student; choosing, typing or clearing a score there writes it back to the roster too. The percentages and levels are the class&apos;s settings, shared by all: changed, the whole class is worked out again.&lt;/p&gt;&lt;p&gt;Every change is written into the class file at once, with no saving; every step can be undone and redone.&lt;/p&gt;&lt;p&gt;F6 moves between the roster, find, the sheet and the class statistics, Ctrl+1 goes back to the roster; F8 hides or shows the sheet, Shift+F8 gives it a window of its own. Every command&apos;s keys are listed in the menus.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;班級成績簿&lt;/h3&gt;&lt;p&gt;每位學生一列：座號、學號、姓名，然後是成績表的各項分數，最後是灰底的計算結果（不能輸入，總分低於 60 以紅色標示）。&lt;/p&gt;&lt;p&gt;在分數格直接打字就會取代原來的分數，每打一個字，檔案與結果就立刻更新；按 Enter 往下移到同一欄的下一位學生，按 Tab 往右移。從試算表複製一整塊分數，選好起點按 Ctrl+V 即可貼上（一步復原）。&lt;/p&gt;&lt;p&gt;下方的成績表顯示選取的學生；在成績表裡點選分數、輸入或歸零也會寫回名單。百分比與級分是全班共用的班級設定，改了全班一起重算。&lt;/p&gt;&lt;p&gt;所有變更都立刻寫進班級檔，不必存檔；每一步都能復原與重做。&lt;/p&gt;&lt;p&gt;F6 在名單、尋找、成績表與全班統計之間移動，Ctrl+1 回到名單；F8 隱藏或顯示成績表，Shift+F8 讓它另開視窗。每個指令的按鍵都列在選單裡。&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Class Book %1&lt;/h3&gt;&lt;p&gt;Works out the whole class&apos;s results by the sheet&apos;s own arithmetic.&lt;/p&gt;&lt;p&gt;MIT licence.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;班級成績簿 %1&lt;/h3&gt;&lt;p&gt;以成績表本身的算法計算全班成績。&lt;/p&gt;&lt;p&gt;MIT 授權。&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>關閉</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Grading scheme: %1</source>
        <translation>成績計算方式：%1</translation>
    </message>
    <message>
        <source>Weight</source>
        <translation>權重</translation>
    </message>
    <message>
        <source>Full marks</source>
        <translation>滿分</translation>
    </message>
    <message>
        <source>Drop lowest</source>
        <translation>去掉最低</translation>
    </message>
    <message>
        <source>Rounding</source>
        <translation>四捨五入</translation>
    </message>
    <message>
        <source>Pass mark</source>
        <translation>及格分數</translation>
    </message>
    <message>
        <source>Make-up exam</source>
        <translation>補考</translation>
    </message>
    <message>
        <source>Absent</source>
        <translation>缺考</translation>
    </message>
    <message>
        <source>Rank on the report cards</source>
        <translation>成績單印名次</translation>
    </message>
    <message>
        <source>Change the grading scheme: %1</source>
        <translation>修改成績計算方式：%1</translation>
    </message>
    <message>
        <source>Clear the scores of deleted items (%1)</source>
        <translation>清除已刪除項目的分數（%1 筆）</translation>
    </message>
    <message>
        <source>Clear the scores of deleted items</source>
        <translation>清除已刪除項目的分數</translation>
    </message>
    <message>
        <source>A pass counts as the pass mark</source>
        <translation>及格以及格分數計</translation>
    </message>
    <message>
        <source>The better score</source>
        <translation>擇優</translation>
    </message>
    <message>
        <source>The make-up score</source>
        <translation>以補考分數計</translation>
    </message>
    <message>
        <source>80% of the part above the pass mark</source>
        <translation>超過及格分數部分八折</translation>
    </message>
    <message>
        <source>Counted as 0</source>
        <translation>以 0 分計</translation>
    </message>
    <message>
        <source>Left out</source>
        <translation>不列入計算</translation>
    </message>
    <message>
        <source>Add Item</source>
        <translation>新增項目</translation>
    </message>
    <message>
        <source>Add Category</source>
        <translation>新增分類</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>刪除</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>上移</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>下移</translation>
    </message>
    <message>
        <source>Student number</source>
        <translation>學號</translation>
    </message>
    <message>
        <source>Passed</source>
        <translation>及格</translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation>新增%1</translation>
    </message>
    <message>
        <source>Add a &amp;Quiz</source>
        <translation>新增小考(&amp;Q)</translation>
    </message>
    <message>
        <source>raw score %1, adjusted %2</source>
        <translation>原始分數 %1，調整後 %2</translation>
    </message>
    <message>
        <source>not a score from 0 to full marks</source>
        <translation>不是 0 到滿分的分數</translation>
    </message>
    <message>
        <source>&amp;Adjust Scores…</source>
        <translation>調整分數(&amp;A)…</translation>
    </message>
    <message>
        <source>Grading &amp;Scheme…</source>
        <translation>成績計算方式(&amp;S)…</translation>
    </message>
    <message>
        <source>Adjust “%1”</source>
        <translation>調整「%1」</translation>
    </message>
    <message>
        <source>Adjust %1</source>
        <translation>調整%1</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>方式</translation>
    </message>
    <message>
        <source>b (points)</source>
        <translation>b（分數）</translation>
    </message>
    <message>
        <source>Adjust only the chosen students</source>
        <translation>只調整選取的學生</translation>
    </message>
    <message>
        <source>Square root times ten (√x × 10)</source>
        <translation>開根號乘以十（√x × 10）</translation>
    </message>
    <message>
        <source>Linear (a·x + b)</source>
        <translation>線性（a·x + b）</translation>
    </message>
    <message>
        <source>Add points (x + b)</source>
        <translation>加分（x + b）</translation>
    </message>
    <message>
        <source>No more than full marks</source>
        <translation>不超過滿分</translation>
    </message>
    <message>
        <source>“%1” is weighted by the ratio %2, so no item can be added by itself; add it in the grading scheme</source>
        <translation>「%1」的權重是比例 %2，不能自動加一項；請在成績計算方式中加入</translation>
    </message>
    <message>
        <source>Top 25%</source>
        <translation>前標</translation>
    </message>
    <message>
        <source>Bottom 25%</source>
        <translation>後標</translation>
    </message>
    <message>
        <source>students %1</source>
        <translation>人數 %1</translation>
    </message>
    <message>
        <source>%1 %2 (%3%)</source>
        <translation>%1 %2（%3%）</translation>
    </message>
    <message>
        <source>&amp;Import a Spreadsheet…</source>
        <translation>匯入試算表(&amp;I)…</translation>
    </message>
    <message>
        <source>Exporting %1…</source>
        <translation>正在匯出 %1…</translation>
    </message>
    <message>
        <source>Export cancelled; nothing was written</source>
        <translation>已取消匯出，沒有寫入任何檔案</translation>
    </message>
    <message>
        <source>Import cancelled; nothing was changed</source>
        <translation>已取消匯入，班級沒有任何改變</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%2 之中已完成 %1</translation>
    </message>
    <message>
        <source>Opening %1…</source>
        <translation>正在開啟 %1…</translation>
    </message>
    <message>
        <source>Reading %1…</source>
        <translation>正在讀取 %1…</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>導師評語</translation>
    </message>
    <message>
        <source>The class is open to read only</source>
        <translation>這個班級以唯讀開啟</translation>
    </message>
    <message>
        <source>This subject&apos;s scores are typed by its teacher</source>
        <translation>這一科由任課老師輸入</translation>
    </message>
    <message>
        <source>The comments are written by the class&apos;s homeroom teacher</source>
        <translation>導師評語由班級導師填寫</translation>
    </message>
    <message>
        <source>The school keeps the roster; only scores and comments are typed here</source>
        <translation>名冊由學校管理；這裡只輸入成績與評語</translation>
    </message>
    <message>
        <source>The school keeps the scheme, the roster and the subjects; only scores and comments are typed here</source>
        <translation>評分方式、名冊與科目由學校管理；這裡只輸入成績與評語</translation>
    </message>
    <message>
        <source>type the login&apos;s password</source>
        <translation>請輸入這個帳號的密碼</translation>
    </message>
    <message>
        <source>the password kept in the keyring was tried; if it has changed, type the new one: </source>
        <translation>已用鑰匙圈裡記住的密碼連線，但沒有成功；密碼如果改過，請輸入新的密碼：</translation>
    </message>
    <message>
        <source>School administration</source>
        <translation>學校管理</translation>
    </message>
    <message>
        <source>School &amp;year and term</source>
        <translation>學年度與學期(&amp;Y)</translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation>姓名(&amp;N)</translation>
    </message>
    <message>
        <source>Subject teacher</source>
        <translation>任課老師</translation>
    </message>
    <message>
        <source>Homeroom teacher</source>
        <translation>導師</translation>
    </message>
    <message>
        <source>Office</source>
        <translation>教務處</translation>
    </message>
    <message>
        <source>Administrator</source>
        <translation>管理者</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>身分</translation>
    </message>
    <message>
        <source>First password</source>
        <translation>初始密碼</translation>
    </message>
    <message>
        <source>The same password again</source>
        <translation>再輸入一次密碼</translation>
    </message>
    <message>
        <source>&amp;First password</source>
        <translation>初始密碼(&amp;F)</translation>
    </message>
    <message>
        <source>The &amp;same again</source>
        <translation>再輸入一次(&amp;S)</translation>
    </message>
    <message>
        <source>Add the &amp;person</source>
        <translation>新增人員(&amp;P)</translation>
    </message>
    <message>
        <source>People</source>
        <translation>人員</translation>
    </message>
    <message>
        <source>Homeroom teacher&apos;s login</source>
        <translation>導師帳號</translation>
    </message>
    <message>
        <source>&amp;Class</source>
        <translation>班級(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Homeroom teacher&apos;s login</source>
        <translation>導師帳號(&amp;H)</translation>
    </message>
    <message>
        <source>Add the &amp;class</source>
        <translation>新增班級(&amp;C)</translation>
    </message>
    <message>
        <source>Classes</source>
        <translation>班級</translation>
    </message>
    <message>
        <source>Teacher&apos;s login</source>
        <translation>任課老師帳號</translation>
    </message>
    <message>
        <source>Items</source>
        <translation>評量項目</translation>
    </message>
    <message>
        <source>S&amp;ubject</source>
        <translation>科目(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Teacher&apos;s login</source>
        <translation>任課老師帳號(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Items (name:weight, …)</source>
        <translation>評量項目（名稱:權重，…）(&amp;I)</translation>
    </message>
    <message>
        <source>Add the &amp;section</source>
        <translation>新增科目(&amp;A)</translation>
    </message>
    <message>
        <source>Subjects</source>
        <translation>科目</translation>
    </message>
    <message>
        <source>S&amp;eat</source>
        <translation>座號(&amp;E)</translation>
    </message>
    <message>
        <source>Student &amp;number</source>
        <translation>學號(&amp;N)</translation>
    </message>
    <message>
        <source>Na&amp;me</source>
        <translation>姓名(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;Enrol the student</source>
        <translation>加入班級(&amp;E)</translation>
    </message>
    <message>
        <source>A roster of the whole school (CSV or XLSX): a first row naming 班級, 座號, 學號 and 姓名, then a student a row. Its classes are made in the term above as they first appear; a student number the school has renames and seats that student. One bad row imports nothing.</source>
        <translation>全校名單（CSV 或 XLSX）：第一列寫欄名 班級、座號、學號、姓名，以下每列一位學生。名單上的班級在上面的學期裡依序建立；學校已有的學號，更新姓名和座號。只要有一列不對，整份都不匯入。</translation>
    </message>
    <message>
        <source>&amp;Import a roster…</source>
        <translation>匯入名單(&amp;I)…</translation>
    </message>
    <message>
        <source>the two passwords differ; type them again; nothing was changed</source>
        <translation>兩次輸入的密碼不一樣，請重新輸入；沒有做任何變更</translation>
    </message>
    <message>
        <source>Import a roster</source>
        <translation>匯入名單</translation>
    </message>
    <message>
        <source>Roster (*.xlsx *.csv)</source>
        <translation>名單 (*.xlsx *.csv)</translation>
    </message>
    <message>
        <source>%1 is not one of the school&apos;s administrators; log in as one to set up the school</source>
        <translation>%1 不是學校的管理者；請用管理者帳號登入再設定學校</translation>
    </message>
    <message>
        <source>the connection to the school&apos;s server was lost; connect again and repeat it</source>
        <translation>與學校伺服器的連線中斷了；請重新連線後再做一次</translation>
    </message>
    <message>
        <source>only the school&apos;s administrators may change this; log in as one</source>
        <translation>只有學校的管理者可以修改這裡；請用管理者帳號登入</translation>
    </message>
    <message>
        <source>it names a login the school does not have; add the person first</source>
        <translation>裡面的帳號學校還沒有；請先新增這位人員</translation>
    </message>
    <message>
        <source>the term is handed in and locked; ask the office</source>
        <translation>這個學期已送繳鎖定，請洽教務處</translation>
    </message>
    <message>
        <source>the server refused: </source>
        <translation>伺服器拒絕：</translation>
    </message>
    <message>
        <source>not connected to the school&apos;s server</source>
        <translation>沒有連線到學校的伺服器</translation>
    </message>
    <message>
        <source>it is there already</source>
        <translation>已經有了</translation>
    </message>
    <message>
        <source>the school year is a whole number from 1 to 999, as 115</source>
        <translation>學年度是 1 到 999 的整數，例如 115</translation>
    </message>
    <message>
        <source>the term is 上 or 下</source>
        <translation>學期是「上」或「下」</translation>
    </message>
    <message>
        <source>seat %1 of the class holds another student; free it first or give another seat</source>
        <translation>這個班的 %1 號已經有別的學生；請先空出這個座號，或換一個座號</translation>
    </message>
    <message>
        <source>no password given for the new login</source>
        <translation>沒有給新帳號密碼</translation>
    </message>
    <message>
        <source>the term has a class of that name; give another name</source>
        <translation>這個學期已經有同名的班級；請換一個名稱</translation>
    </message>
    <message>
        <source>the subject was not added</source>
        <translation>科目沒有加進去</translation>
    </message>
    <message>
        <source>the class has this subject already, with its teacher; give another subject</source>
        <translation>這個班已經有這一科和任課老師了；請換一個科目</translation>
    </message>
    <message>
        <source>a seat is a whole number from 1</source>
        <translation>座號是從 1 起的整數</translation>
    </message>
    <message>
        <source>%1 is empty</source>
        <translation>%1 是空的</translation>
    </message>
    <message>
        <source>%1: the first row must name the columns 班級, 座號, 學號 and 姓名 (class, seat, id, name)</source>
        <translation>%1：第一列要寫出欄名 班級、座號、學號 和 姓名</translation>
    </message>
    <message>
        <source>&amp;Take Home…</source>
        <translation>取回本機(&amp;T)…</translation>
    </message>
    <message>
        <source>School &amp;Administration…</source>
        <translation>學校管理(&amp;A)…</translation>
    </message>
    <message>
        <source>this login is one of the school&apos;s administrators: 學校管理… sets up its people, classes and students</source>
        <translation>這個帳號是學校的管理者：「學校管理…」可以設定人員、班級和學生</translation>
    </message>
    <message>
        <source>Take home</source>
        <translation>取回本機</translation>
    </message>
    <message>
        <source>%1 is open in a window; taking home never replaces a class file: choose a new name</source>
        <translation>%1 正在視窗中開啟；取回本機不會覆蓋班級檔，請另取一個新檔名</translation>
    </message>
    <message>
        <source>%1 already exists; taking home never replaces a file: choose a new name</source>
        <translation>%1 已經存在；取回本機不會覆蓋檔案，請另取一個新檔名</translation>
    </message>
    <message>
        <source>Taking %1 home…</source>
        <translation>正在取回 %1…</translation>
    </message>
    <message>
        <source>cannot write %1: </source>
        <translation>無法寫入 %1：</translation>
    </message>
    <message>
        <source>Taking home cancelled; no file was written</source>
        <translation>已取消取回本機，沒有寫入任何檔案</translation>
    </message>
    <message>
        <source>The section is now the class file %1, to work on away from the school and upload (檔案 › 上傳到學校). Open it now?</source>
        <translation>這一科已取回成班級檔 %1，可以離線輸入，再用「檔案 › 上傳到學校」送回。現在開啟嗎？</translation>
    </message>
    <message>
        <source>Only the subject&apos;s teacher takes it home</source>
        <translation>只有這一科的任課老師可以取回本機</translation>
    </message>
    <message>
        <source>Some typing is not on the school&apos;s server yet; take the section home once the connection is back and it has been sent</source>
        <translation>還有輸入的成績沒有送到學校的伺服器；等連線恢復、送出之後再取回本機</translation>
    </message>
    <message>
        <source>Enrolment</source>
        <translation>學生</translation>
    </message>
    <message>
        <source>Importing %1…</source>
        <translation>正在匯入 %1…</translation>
    </message>
    <message>
        <source>Roster import cancelled; nothing was changed on the server</source>
        <translation>已取消匯入名單，伺服器上沒有任何變更</translation>
    </message>
    <message>
        <source>%1: the address takes no option %2; only host, port and user may follow the ?</source>
        <translation>%1：位址不接受選項 %2；? 後面只能有 host、port 和 user</translation>
    </message>
    <message>
        <source>Printing cancelled</source>
        <translation>已取消列印</translation>
    </message>
    <message>
        <source>a seat the roster gives is held by another student; free it first or give another seat</source>
        <translation>名單給的座號已有別的學生；請先空出或換一個座號</translation>
    </message>
    <message>
        <source>Undoing %1…</source>
        <translation>正在復原「%1」…</translation>
    </message>
    <message>
        <source>Redoing %1…</source>
        <translation>正在重做「%1」…</translation>
    </message>
    <message>
        <source>Writing %1…</source>
        <translation>正在寫入「%1」…</translation>
    </message>
    <message>
        <source>Undo cancelled; nothing was changed</source>
        <translation>已取消復原，班級沒有任何改變</translation>
    </message>
    <message>
        <source>Redo cancelled; nothing was changed</source>
        <translation>已取消重做，班級沒有任何改變</translation>
    </message>
</context>
</TS>
