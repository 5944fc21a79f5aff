// Every string-table id the program shows, by name. The texts live in res/strings_*.rc (one file
// per language); every layer and every test names an id through this header, never by number.
// Each block of numbers holds the ids of one subject; a new id goes into the block of its subject,
// or a new block named by its subject.
#pragma once

#include "platform/WinDefs.h"

namespace core::ids {
constexpr UINT WrongCaption = 0; // a caption id of 0 stands for 174 "Wrong"

constexpr UINT AlreadyRunning = 102;
constexpr UINT CreatingMutexFailed = 103;
constexpr UINT InvalidPassword = 104;
constexpr UINT MissingAttachPassword = 105;
constexpr UINT StateFailed = 106;
constexpr UINT EmptyList = 107;
constexpr UINT NeedsDecrypt = 108;
constexpr UINT WouldCoverSource = 109;
constexpr UINT CancelText = 110;
constexpr UINT StartText = 111;
constexpr UINT CustomFolderDefault = 112;
constexpr UINT CustomFolder = 113;
constexpr UINT NoPassword = 114;
constexpr UINT DecryptFirst = 115;
constexpr UINT HeapAllocationError = 116;
constexpr UINT StartText2 = 117;
constexpr UINT SelectFolderTitle = 119;
constexpr UINT FolderAddsNothing = 120;
constexpr UINT Notice = 121;
constexpr UINT AddOutputFolder = 123;
constexpr UINT Unobtainable = 124;
constexpr UINT DecryptAndRetry = 127;
constexpr UINT InvalidPdf = 128;
constexpr UINT FileCannotBeOpened = 129;
constexpr UINT InputPassword = 130;
constexpr UINT DecryptSuccessfully = 131;
constexpr UINT InvalidPermissionPassword = 132;
constexpr UINT PasswordNotCorrect = 133;
constexpr UINT ProgramAlreadyRunning = 134;
constexpr UINT Warning = 135;
constexpr UINT NotPdf = 139;
constexpr UINT FileExistsShort = 141;
constexpr UINT StateUnencrypted = 143;
constexpr UINT StateEncrypted = 144;
constexpr UINT StateEncryptedOwner = 145;
constexpr UINT StateDecrypted = 146;
constexpr UINT StateWaitingDecryption = 147;
constexpr UINT StateWaitingConversion = 148;
constexpr UINT StateConverting = 149;
constexpr UINT StateCompleted = 150;
constexpr UINT StateInvalidFile = 151;
constexpr UINT DecryptFileFirst = 153;
constexpr UINT InvalidPath = 154;
constexpr UINT Success = 155;
constexpr UINT DecryptFileFirst2 = 156;
constexpr UINT FailedToAddFile = 157;
constexpr UINT Wrong = 174;

constexpr UINT InvalidPasswordOrPermission = 201;
constexpr UINT InputPageRange = 202;
constexpr UINT InvalidPageRange = 203;
constexpr UINT SaveAsSourceFile = 204;
constexpr UINT WillCoverSource = 205;
constexpr UINT FileExists = 206;
constexpr UINT SaveFailed = 207;
constexpr UINT PageRangeError = 208;
constexpr UINT PasswordError = 209;
constexpr UINT CannotRead = 210;
constexpr UINT CannotWrite = 211;
constexpr UINT CannotOpen = 212;
constexpr UINT CannotClose = 213;
constexpr UINT ParameterError = 214;
constexpr UINT OutOfMemory = 215;
constexpr UINT ImageError = 216;
constexpr UINT FontError = 217;
constexpr UINT OtherError = 218;
constexpr UINT OpenPasswordRequired = 219;
constexpr UINT OpenPasswordNotRequired = 220;
constexpr UINT EncryptAllDescription = 221;
constexpr UINT EncryptAllButMetadataDescription = 222;
constexpr UINT EncryptAttachmentsDescription = 223;
constexpr UINT AttachPasswordLabel = 224;
constexpr UINT AttachPasswordRequired = 225;
constexpr UINT ChangeLayoutFormsSigning40 = 226;
constexpr UINT PrintLowResolution40 = 227;
constexpr UINT ChangeFormsSigning40 = 228;
constexpr UINT ChangeAssembly40 = 229;
constexpr UINT NeedAttachPassword = 230;
constexpr UINT NeedOpenPassword = 231;
constexpr UINT NeedOwnerPassword = 232;
constexpr UINT SamePasswords = 233;
constexpr UINT SaveSuccessfully = 234;
constexpr UINT CopyAndAccessLabel = 235;
constexpr UINT CopyLabel = 236;
constexpr UINT RequireOpenPasswordLabel = 237;
constexpr UINT AboutFirst = 238; // the About text: 238 to 244, in order
constexpr UINT AboutLast = 244;

// 245-254: main window, intake, list, output panel, start-up.
constexpr UINT NoOutputFolder = 245;
constexpr UINT DropDuringRun = 246;
constexpr UINT LanguageDuringRun = 247;
constexpr UINT OutputFolderMissing = 248;
constexpr UINT WindowNotCreated = 249;
constexpr UINT UnexpectedError = 250;
// 255-259: popup menus and the language choice.
// 260-269: the encryption, password, document-information and About dialogs.
constexpr UINT PasswordCharsOpen = 260;   // "%1": the characters the open password cannot use
constexpr UINT PasswordCharsAttach = 261; // the same for the attachment password
constexpr UINT PasswordCharsOwner = 262;  // the same for the permissions password
constexpr UINT PasswordCharsAt256 = 263;  // added when 256-bit AES would take them
// 270-299: run summary and tessaro-batch messages.
// The end of a run that did not convert every file: %1 not converted of %2.
constexpr UINT FilesNotConverted = 270;
// tessaro-batch: what went wrong and the option that mends it.
constexpr UINT CliOutputFolderMissing = 271; // %1 the output folder
constexpr UINT CliOutputExists = 272;        // %1 the output that exists
constexpr UINT CliProtectedInput = 273;      // %1 a protected input given without an unlock password
constexpr UINT CliUnlockRefused = 274;       // %1 an input the unlock password does not open
constexpr UINT CliCertificateSecurity = 275; // %1 an input under a non-standard handler
constexpr UINT CliFolderWithoutPdf = 276;    // %1 a folder that gives no file
constexpr UINT CliCannotRead = 277;          // %1 a path, %2 the system's error text
constexpr UINT CliNotFound = 278;            // %1 a path
constexpr UINT CliNotPdfName = 279;          // %1 a file whose name does not end in .pdf
constexpr UINT CliNotFileOrFolder = 280;     // %1 a pipe, a device or a socket
constexpr UINT CliDamagedPdf = 281;          // %1 a file the engine refuses
constexpr UINT CliNoProtection = 282;
constexpr UINT CliDecryptNote = 283;
constexpr UINT CliAttachmentsNeedPassword = 284;
constexpr UINT CliInterrupted = 285;
constexpr UINT CliPasswordPrompt = 286;          // %1 the option that reads standard input
constexpr UINT CliOutputFolderNotWritable = 287; // %1 the output folder, %2 the system's error text
constexpr UINT CliBesideSourceNeedsSuffix = 288;
constexpr UINT CliChangeAtLevel0 = 289; // %1 the --change name
constexpr UINT UsageTryHelp = 290;
constexpr UINT UsageUnknownOption = 291; // %1 the option
constexpr UINT UsageDidYouMean = 292;    // %1 the option, %2 the closest known one
constexpr UINT UsageNeedsValue = 293;    // %1 the option
constexpr UINT UsageBadValue = 294;      // %1 the option, %2 its values, %3 the value given
constexpr UINT UsageTakesNoValue = 295;  // %1 the option
constexpr UINT UsageContradiction = 296; // %1 and %2 two options
constexpr UINT UsageOneStdin = 297;
constexpr UINT UsageNoPaths = 298;
constexpr UINT CliComponentsNeedLevel = 299; // %1 the --encrypt value
// 300-329: the settings file and its passwords, the reasons the system gives, password files and
// output names that would collide.
constexpr UINT SettingsFileUnreadable = 300;
constexpr UINT SettingsFileNotRegular = 301;
constexpr UINT SettingsFileTooLarge = 302;
constexpr UINT NotSettingsFile = 303;
constexpr UINT SettingsDefaultsUsed = 304;
constexpr UINT StoredPasswordLost = 305;
constexpr UINT SettingValueTooLong = 306;
constexpr UINT SettingsNotSaved = 307;
constexpr UINT PasswordsNotProtected = 308;
constexpr UINT ReasonPermissionDenied = 309;
constexpr UINT ReasonReadOnlyDisk = 310;
constexpr UINT ReasonDiskFull = 311;
constexpr UINT ReasonNoSuchFolder = 312;
constexpr UINT ReasonSystemSays = 313;
constexpr UINT StoredPasswordOptions = 314;
constexpr UINT OutputWouldReplaceSource = 315;
constexpr UINT PasswordFileUnreadable = 316;
constexpr UINT PasswordFileNotText = 317;
constexpr UINT PasswordFileLineTooLong = 318;
constexpr UINT OutputNameTaken = 319;
// 330-339: the program's command line and its second start, signed inputs.
constexpr UINT SignedInput = 330;       // one file: its new file will not keep a valid signature
constexpr UINT SignedInputsStart = 331; // before a run, "%1": how many files are signed; Start anyway?
constexpr UINT TessaroUsage = 332;      // tessaro --help
constexpr UINT UnknownOption = 333;     // "%1": the option tessaro does not know
constexpr UINT HandOverFailed = 334;    // a second start with paths found no window to take them
// 340-349: files the PDF engine refuses to walk (deep page trees).
constexpr UINT PageTreeTooDeep = 340; // engine code 1007
// 350-359: usage of tessaro-batch with lists of paths.
constexpr UINT UsageStdinListAndPassword = 350; // --files-from - beside a password file '-'
constexpr UINT UsageNeedsOption = 351;          // %1 an option that works only with %2
constexpr UINT CliListUnreadable = 352;         // %1 the --files-from file, %2 the system's error text
// 360-369: password files that hold what no password can, a settings file that is not there.
constexpr UINT PasswordHoldsNul = 360;      // a password read from a file holds U+0000
constexpr UINT CliNoSuchSettingsFile = 361; // %1 the --settings file
// 400-409: the system's reasons a file cannot be opened.
constexpr UINT ReasonNoSuchFileOrFolder = 400; // ENOENT: the file, or a folder on its path, is missing
// 440-449: pages and copies the engine checks (no readable page, damage met while writing, the
// check of each copy before it is named).
constexpr UINT NoReadablePage = 440;       // engine code 1008
constexpr UINT DamagedWhileWriting = 441;  // the writer met damage the load did not
constexpr UINT CopyCheckOpen = 442;        // the copy's passwords
constexpr UINT CopyCheckProtection = 443;  // R, V, key length, method, P, EncryptMetadata
constexpr UINT CopyCheckPages = 444;       // the copy's pages
constexpr UINT CopyCheckAttachments = 445; // the copy's attachments
// 470-479: the resources of a run (descriptors, disk space).
constexpr UINT TooManyOpenFiles = 470; // EMFILE/ENFILE while a file was read or written
constexpr UINT DiskFullNotSaved = 471; // ENOSPC/EDQUOT while a new file was written
// 560-599: a password for each file (password lists), the warnings before a run.
constexpr UINT WarnSigned = 560; // %1 = number of files
constexpr UINT WarnPdfA = 561;
constexpr UINT WarnAttachments = 562;
constexpr UINT WarnAttachmentsOnly = 563;
constexpr UINT WarnMetadataClear = 564;
constexpr UINT WarnWeakLevel = 565;
constexpr UINT WarnPermissionsUnprotected = 566;
constexpr UINT WarnSamePasswords = 567;
constexpr UINT WarnOutputExists = 568;
constexpr UINT WarningsStartAnyway = 569;         // %1 the warnings' lines; Start anyway?
constexpr UINT ListUnreadable = 570;              // %1 the list, %2 the system error text
constexpr UINT ListNotRegular = 571;              // %1 the list
constexpr UINT ListTooLarge = 572;                // %1 the list
constexpr UINT ListNotUtf8 = 573;                 // %1 the list, %2 the line
constexpr UINT ListMalformed = 574;               // %1 the list, %2 the line
constexpr UINT ListNoFileColumn = 575;            // %1 the list
constexpr UINT ListDoubleColumn = 576;            // %1 the list
constexpr UINT ListEmptyFile = 577;               // %1 the list, %2 the line
constexpr UINT ListReadableByOthers = 578;        // %1 the list
constexpr UINT ListNoRow = 579;                   // %1 the list
constexpr UINT ListRowRefused = 580;              // %1 the row, %2 the column
constexpr UINT ListRowUnused = 581;               // %1 the row, %2 the file
constexpr UINT ListRowsDisagree = 582;            // %1 and %2 two rows
constexpr UINT GeneratedListExists = 583;         // %1 the file
constexpr UINT GeneratedListNotWritten = 584;     // %1 the file, %2 the system error text
constexpr UINT GeneratedListOutputsMissing = 585; // %1 the file, %2 the system error text
constexpr UINT ListRowTooltip = 586;              // %1 the row
constexpr UINT ListFilesWithoutRow = 587;         // %1 files without a row, %2 the list
constexpr UINT ListStartRefused = 588;            // %1 files without a row
constexpr UINT ListRowRefusedStart = 589;         // %1 the row, %2 the column
constexpr UINT OpenPasswordListTitle = 590;
constexpr UINT SavePasswordListTitle = 591;
constexpr UINT GeneratedListSaved = 592;    // %1 files, %2 the list
constexpr UINT ListRowsDisagreeStart = 593; // %1 and %2 two rows
// 620-649: which file a question is about, and its answers.
constexpr UINT FileExistsNamed = 620;      // %1 the output path that exists; replace it?
constexpr UINT PasswordErrorNamed = 621;   // %1 the file's name
constexpr UINT InvalidPasswordNamed = 622; // %1 the file's name
constexpr UINT PasswordPromptNamed = 623;  // the password dialog's text, %1 the file's name
constexpr UINT ReplaceButton = 624;
constexpr UINT ReplaceAllButton = 625;
constexpr UINT SkipButton = 626;
constexpr UINT SkipAllButton = 627;
constexpr UINT StopRunButton = 628;
constexpr UINT OpenPasswordPrompt = 629;   // the open password field's placeholder
constexpr UINT AttachPasswordPrompt = 630; // the same field when only the attachments are protected
constexpr UINT OpenFilesTitle = 631;       // the open-file dialog's title
constexpr UINT PdfFilesFilter = 632;       // its file type
constexpr UINT AboutProductVersion = 633;  // the About box's product line, %1 the version
// 650-659: the hand-over from a second start to the running window.
constexpr UINT HandOverRefused = 650; // the running window answered that it cannot take the files now
// 730-739: settings and lists that must never reach a run as they stand, and where settings live.
constexpr UINT PasswordOptionsSwitchedOff = 730; // the load switched off an option whose password it lost
constexpr UINT TessaroUsageSettings = 731;       // tessaro --help: where the settings live
constexpr UINT CliListPathTooLong = 732; // %1 the --files-from file, %2 the longest path, %3 the entry
constexpr UINT CliListTooLarge = 733;    // %1 the --files-from file, %2 most paths, %3 most megabytes
constexpr UINT CliAttachmentsNotLinearized = 734; // attachments-only protection with linearized output
// 760-769: what an intake tells once it has ended.
constexpr UINT PagelessFileNotAdded = 760;  // %1 the file left out: no page can be read
constexpr UINT PagelessFilesNotAdded = 761; // %1 how many files were left out so, %2 the first of them
// 800-809: what a list or a choice that looks right but would do nothing is told.
constexpr UINT ListNoPasswordColumn = 800; // %1 the list
constexpr UINT ListSemicolons = 802;       // %1 the list
constexpr UINT FailureNamed = 801;         // a file that failed in a run: %1 its name, %2 why
// 540-559: progress, results and reports of a run, the help page, the output folder named.
constexpr UINT OutputFolderNotFound = 540; // %1 the chosen folder (Desktop, Documents)
constexpr UINT OutputFolderGone = 541;     // at Start, %1 the output folder
constexpr UINT ProgressFiles = 542;        // %1 files done, %2 files of the run
constexpr UINT ProgressElapsed = 543;      // %1 h:mm:ss or m:ss
constexpr UINT ProgressRemaining = 544;    // %1 h:mm:ss or m:ss
constexpr UINT SaveReportTitle = 545;
constexpr UINT CsvFiles = 546;
constexpr UINT JsonFiles = 547;
constexpr UINT NoRunToReport = 548;
constexpr UINT ReportNotWritten = 549; // %1 the report's path (the reason follows)
constexpr UINT HelpCannotOpen = 550;   // %1 the help page's path
constexpr UINT CliProgress = 551;      // %1 done, %2 total, %3 files per second, %4 time left
constexpr UINT OutputTooltip = 552;    // %1 the output's path
constexpr UINT HelpMissing = 553;      // %1 the help page's path
// tessaro-batch --help, paragraph by paragraph (the man page takes the English ones): the usage
// line, the description, the section titles, each option's paragraphs and its values' lines, the
// trailing sections. They are read whole, never into a buffer of LANG_TEXT_CAPACITY. A new
// paragraph takes the next number, and BatchHelpLast with it.
constexpr UINT BatchHelpFirst = 1200;
constexpr UINT BatchHelpLast = 1280;
constexpr UINT BatchHelpUsage = 1200;
constexpr UINT BatchHelpDescription = 1201;
constexpr UINT BatchHelpDescriptionPaths = 1202;
constexpr UINT BatchHelpTitleProtection = 1203;
constexpr UINT BatchHelpLevel = 1204;
constexpr UINT BatchHelpLevelValue0 = 1205;
constexpr UINT BatchHelpLevelValue1 = 1206;
constexpr UINT BatchHelpLevelValue2 = 1207;
constexpr UINT BatchHelpLevelValue3 = 1208;
constexpr UINT BatchHelpLevelValue4 = 1209;
constexpr UINT BatchHelpEncrypt = 1210;
constexpr UINT BatchHelpEncryptValueAll = 1211;
constexpr UINT BatchHelpEncryptValueNoMetadata = 1212;
constexpr UINT BatchHelpEncryptValueAttachments = 1213;
constexpr UINT BatchHelpOpenPasswordFile = 1214;
constexpr UINT BatchHelpOwnerPasswordFile = 1215;
constexpr UINT BatchHelpNoOpenPassword = 1216;
constexpr UINT BatchHelpNoOwnerPassword = 1217;
constexpr UINT BatchHelpDecrypt = 1218;
constexpr UINT BatchHelpTitlePermissions = 1219;
constexpr UINT BatchHelpPrint = 1220;
constexpr UINT BatchHelpPrintValueNone = 1221;
constexpr UINT BatchHelpPrintValueLow = 1222;
constexpr UINT BatchHelpPrintValueHigh = 1223;
constexpr UINT BatchHelpChange = 1224;
constexpr UINT BatchHelpChangeValueNone = 1225;
constexpr UINT BatchHelpChangeValueForms = 1226;
constexpr UINT BatchHelpChangeValueAnnotate = 1227;
constexpr UINT BatchHelpChangeValueAllButAssembly = 1228;
constexpr UINT BatchHelpChangeValueAssembly = 1229;
constexpr UINT BatchHelpChangeValueAll = 1230;
constexpr UINT BatchHelpChangeLevel0 = 1231;
constexpr UINT BatchHelpCopy = 1232;
constexpr UINT BatchHelpAccess = 1233;
constexpr UINT BatchHelpTitleOutput = 1234;
constexpr UINT BatchHelpOutput = 1235;
constexpr UINT BatchHelpBesideSource = 1236;
constexpr UINT BatchHelpTimeSuffix = 1237;
constexpr UINT BatchHelpLinearize = 1238;
constexpr UINT BatchHelpOverwrite = 1239;
constexpr UINT BatchHelpTitleInputs = 1240;
constexpr UINT BatchHelpUnlockPasswordFile = 1241;
constexpr UINT BatchHelpPasswordFiles = 1242;
constexpr UINT BatchHelpPasswordsFrom = 1243;
constexpr UINT BatchHelpGeneratePasswords = 1244;
constexpr UINT BatchHelpTitleManyFiles = 1245;
constexpr UINT BatchHelpFilesFrom = 1246; // %1 most paths, %2 most megabytes, %3 the longest path in bytes
constexpr UINT BatchHelpNull = 1247;
constexpr UINT BatchHelpJobs = 1248;
constexpr UINT BatchHelpDryRun = 1249;
constexpr UINT BatchHelpJson = 1250;
constexpr UINT BatchHelpTitleOther = 1251;
constexpr UINT BatchHelpSettings = 1252;
constexpr UINT BatchHelpLang = 1253;
constexpr UINT BatchHelpQuiet = 1254;
constexpr UINT BatchHelpShowSettings = 1255;
constexpr UINT BatchHelpHelp = 1256;
constexpr UINT BatchHelpVersion = 1257;
constexpr UINT BatchHelpTitleStdout = 1258;
constexpr UINT BatchHelpStdout = 1259;
constexpr UINT BatchHelpStdoutValueCompleted = 1260;
constexpr UINT BatchHelpStdoutValueFailed = 1261;
constexpr UINT BatchHelpStdoutValueRefused = 1262;
constexpr UINT BatchHelpStdoutValueLeftOut = 1263;
constexpr UINT BatchHelpStdoutValueCancelled = 1264;
constexpr UINT BatchHelpStdoutEscapes = 1265;
constexpr UINT BatchHelpStdoutJson = 1266;
constexpr UINT BatchHelpTitleStderr = 1267;
constexpr UINT BatchHelpStderr = 1268;
constexpr UINT BatchHelpTitleExitStatus = 1269;
constexpr UINT BatchHelpExitStatusValue0 = 1270;
constexpr UINT BatchHelpExitStatusValue1 = 1271;
constexpr UINT BatchHelpExitStatusValue2 = 1272;
constexpr UINT BatchHelpExitStatusValue130 = 1273;
constexpr UINT BatchHelpTitleExamples = 1274;
constexpr UINT BatchHelpExampleProtect = 1275;
constexpr UINT BatchHelpExampleUnlock = 1276;
constexpr UINT BatchHelpExampleList = 1277;
constexpr UINT BatchHelpExampleGenerate = 1278;
constexpr UINT BatchHelpExamplePrompt = 1279;
constexpr UINT BatchHelpNoCopyCheck = 1280;

// tessaro-batch's end of a run with failures: its list is the state lines on standard output.
constexpr UINT CliFilesNotConverted = 1290; // %1 files not converted, %2 inputs
// 1312-1327: tessaro-batch --no-copy-check.
constexpr UINT CliCopiesNotChecked = 1312; // at the end of a run, %1 the copies named unchecked
// 870-879: the dialogs' captions, painted in their title bars and given to the window system.
constexpr UINT EncryptDialogCaption = 870;
constexpr UINT PasswordDialogCaption = 871;
constexpr UINT DocInfoDialogCaption = 872;
constexpr UINT AboutDialogCaption = 873;
constexpr UINT LanguageDialogCaption = 874;
// 890-899: the program's command line when its current folder cannot be read.
constexpr UINT RelativePathWithoutFolder = 890; // "%1": a relative path given there
} // namespace core::ids
