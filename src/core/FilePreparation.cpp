#include "core/FilePreparation.h"

#include <cerrno>
#include <exception>
#include <new>

#include "core/ErrorMessages.h"
#include "core/PasswordList.h"
#include "core/Permissions.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"

namespace core {

using namespace PdfTk;

namespace {

constexpr const char* kProducer = "Corvane  Tessaro";

// A missing attachment password is an expected outcome and not an exception, so it reaches the
// caller as a step of its own without an error code.
enum class StageResult { Done, MissingAttachPassword };

// Removes the loaded protection and plans the one of the settings; `after` learns what the output
// will carry.
StageResult EncryptionStage(PtlPDFDocument& document, const EncryptSetting& s, ProtectionFacts& after)
{
    PtlToolEncryptStandard tool(document);
    tool.decrypt();
    PtlParamEncryptStandard param = tool.getParamEncypt();
    after.known = true;
    if (s.UseOpenPassword == 0 && s.UseOwnerPassword == 0)
        return StageResult::Done; // written without protection

    if (s.UseOwnerPassword != 0)
        param.setPermission(PermissionValue(s));
    param.setEncOpt(s.Components);
    SetLevelCipher(param, s.Version);
    tool.setParamEncrypt(param);

    std::u16string user;
    std::u16string owner;
    ScopedSecret userGuard(user), ownerGuard(owner);
    if (s.Components == kEncryptAttachmentsOnly) {
        if (s.UseOpenPassword != 0)
            user = s.AttachPassword;
        if (user.empty())
            return StageResult::MissingAttachPassword;
    } else {
        if (s.UseOpenPassword != 0)
            user = s.OpenPassword;
        if (s.UseOwnerPassword != 0)
            owner = s.OwnerPassword;
    }
    if (!user.empty())
        tool.setUserPasswordValue(PtlParamString(user));
    if (!owner.empty())
        tool.setOwnerPasswordValue(PtlParamString(owner));
    tool.encrypt();

    const PtlParamEncryptStandard planned = tool.getParamEncypt();
    after.encrypted = true;
    after.keyLength = planned.getKeyLength();
    after.method = planned.getMethod();
    after.encOpt = planned.getEncOpt();
    after.permission = planned.getPermission();
    after.openPassword = !user.empty();
    after.ownerPassword = !owner.empty();
    return StageResult::Done;
}

// The loaded file's protection, before it is removed; unknown when the engine cannot say. A
// report only: it never changes what happens to the file.
ProtectionFacts LoadedProtection(PtlPDFDocument& document) noexcept
{
    ProtectionFacts before;
    try {
        PtlToolEncryptStandard tool(document);
        before.encrypted = tool.isEncrypted();
        if (before.encrypted) {
            const PtlParamEncryptStandard param = tool.getParamEncypt();
            before.keyLength = param.getKeyLength();
            before.method = param.getMethod();
            before.encOpt = param.getEncOpt();
            before.permission = param.getPermission();
            before.openPassword = tool.hasUserPassword();
            before.ownerPassword = tool.hasOwnerPassword();
        }
        // Set last, after the queries have succeeded. If one of them raises halfway, the handler
        // resets the whole record, so no half-filled protection is reported.
        before.known = true;
    } catch (...) {
        before = ProtectionFacts();
    }
    return before;
}

// The engine's code of a failure, and the system's error number behind it where there is one.
int CodeOf(std::exception_ptr error, int& systemError)
{
    try {
        std::rethrow_exception(error);
    } catch (const PtlException& e) {
        systemError = e.getSystemError();
        return e.getErrorCode();
    } catch (const std::bad_alloc&) {
        return PTL_ERR_MEMORY;
    } catch (...) {
        return -1; // reported as "other error"
    }
}

bool TooManyOpenFiles(int error)
{
    return error == EMFILE || error == ENFILE;
}

bool DiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

} // namespace

bool PreparedFile::FailedForWantOfRoom() const
{
    switch (step) {
    case Step::LoadFailed:
    case Step::InfoFailed:
    case Step::EncryptionFailed:
    case Step::SaveRaised:
    case Step::SaveFailed:
        return TooManyOpenFiles(systemError) || DiskFull(systemError) || code == PTL_ERR_MEMORY;
    default:
        return false;
    }
}

unsigned int FailureMessageId(const PreparedFile& prepared, unsigned int fallback)
{
    if (TooManyOpenFiles(prepared.systemError))
        return ids::TooManyOpenFiles;
    if (DiskFull(prepared.systemError))
        return ids::DiskFullNotSaved;
    return fallback != 0 ? fallback : ErrorMessageId(prepared.code);
}

void SetLevelCipher(PtlParamEncryptStandard& param, std::int32_t version)
{
    switch (version) {
    case kLevelRc4_40:
        param.setKeyLength(40);
        param.setMethod(PtlParamEncryptStandard::MethodRC4);
        break;
    case kLevelRc4_128:
    case kLevelRc4_128CryptFilters:
        param.setKeyLength(128);
        param.setMethod(PtlParamEncryptStandard::MethodRC4);
        break;
    case kLevelAes128:
        param.setKeyLength(128);
        param.setMethod(PtlParamEncryptStandard::MethodAES);
        break;
    case kLevelAes256:
        param.setKeyLength(256);
        param.setMethod(PtlParamEncryptStandard::MethodAES);
        break;
    default:
        break; // an unknown level keeps the engine's choice
    }
}

PrepareRequest::~PrepareRequest()
{
    WipeSecret(password);
    WipeSecret(ownOpen);
    WipeSecret(ownOwner);
}

EncryptSetting RequestSetting(const PrepareRequest& request, const EncryptSetting& setting)
{
    FileItem own;
    ScopedSecret wipeOpen(own.OwnOpenPassword), wipeOwner(own.OwnOwnerPassword);
    own.OwnPasswords = request.ownPasswords;
    if (own.OwnPasswords) {
        AssignSecret(own.OwnOpenPassword, request.ownOpen);
        AssignSecret(own.OwnOwnerPassword, request.ownOwner);
    }
    return SettingForItem(setting, own);
}

std::u16string OutputFolderFor(const FileItem& item, const OutputSetting& output)
{
    // Every output name is built from this path's stem, which keeps its folder.
    const std::u16string plain =
        output.CoverSourceFile != 0 ? item.FullPath() : output.OutputPath + item.FileName;
    // The last slash decides: OutputPath "/out/" with FileName "a.pdf" gives "/out/", while a bare
    // "a.pdf" has no slash and gives "./".
    const std::size_t slash = plain.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string(u"./") : plain.substr(0, slash + 1);
}

PrepareRequest MakePrepareRequest(const FileItem& item, const OutputSetting& output,
                                  const PdfTk::PtlOutputFolder& outputFolder)
{
    PrepareRequest request;
    request.source = item.FullPath();
    if (item.EncryptState == Decrypted)
        request.password = item.Password;
    request.folder = OutputFolderFor(item, output);
    request.outputFolder = outputFolder;
    request.ownPasswords = item.OwnPasswords;
    if (item.OwnPasswords) {
        AssignSecret(request.ownOpen, item.OwnOpenPassword);
        AssignSecret(request.ownOwner, item.OwnOwnerPassword);
    }
    return request;
}

PreparedFile PrepareFile(const PrepareRequest& request, const EncryptSetting& setting, bool linearize,
                         const std::function<void()>& loaded, const std::atomic<bool>& abandon,
                         std::unique_ptr<PtlPDFDocument>* keep)
{
    PreparedFile result;
    if (abandon.load())
        return result;
    enum class Stage { Load, Info, Encryption, Save } stage = Stage::Load;
    try {
        PtlParamInput input(PtlParamString(ToAnsiPath(request.source).c_str()));
        auto owned = std::make_unique<PtlPDFDocument>();
        PtlPDFDocument& document = *owned;
        // Handed over on every path from here on, the failures' included.
        struct Handover {
            std::unique_ptr<PtlPDFDocument>& document;
            std::unique_ptr<PtlPDFDocument>* keep;
            ~Handover()
            {
                if (keep)
                    *keep = std::move(document);
            }
        } handover{owned, keep};
        if (!request.password.empty())
            document.setPassword(PtlParamString(request.password));
        if (!document.load(input, false)) {
            result.step = PreparedFile::Step::Declined;
            return result;
        }
        if (loaded)
            loaded();
        result.facts.before = LoadedProtection(document);
        stage = Stage::Info;
        result.facts.pages = document.getPageCount();
        if (abandon.load())
            return result;

        {
            PtlToolDocInfo infoTool(document);
            PtlDocInfo info = infoTool.getDocInfo();
            info.setProducer(PtlParamString(kProducer));
            infoTool.setDocInfo(info);
        }

        stage = Stage::Encryption;
        EncryptSetting applied = RequestSetting(request, setting);
        ScopedPasswords wipeApplied(applied);
        if (EncryptionStage(document, applied, result.facts.after) == StageResult::MissingAttachPassword) {
            result.step = PreparedFile::Step::MissingAttachPassword;
            return result;
        }
        if (abandon.load())
            return result;

        stage = Stage::Save;
        document.setLinearlize(linearize);
        document.setIncrement(false);
        PtlParamOutput out(PtlParamString(ToAnsiPath(request.folder).c_str()));
        out.setFolder(request.outputFolder);
        out.setCheckCopy(request.checkCopy);
        if (document.prepareSave(out, result.output)) {
            result.step = PreparedFile::Step::Ready;
            result.facts.verified = result.output.verified();
        } else {
            result.step = PreparedFile::Step::SaveFailed;
            result.systemError = document.getSaveError();
        }
        switch (result.output.writer()) {
        case PtlWriter::Stream:
            result.facts.writer = "stream";
            break;
        case PtlWriter::Qpdf:
            result.facts.writer = "qpdf";
            break;
        case PtlWriter::None:
            break;
        }
        if (abandon.load()) {
            result.output.discard();
            result.step = PreparedFile::Step::Abandoned;
        }
    } catch (...) {
        // The document and its tools are released (or handed over) by now.
        result.code = CodeOf(std::current_exception(), result.systemError);
        switch (stage) {
        case Stage::Load:
            result.step = PreparedFile::Step::LoadFailed;
            break;
        case Stage::Info:
            result.step = PreparedFile::Step::InfoFailed;
            break;
        case Stage::Encryption:
            result.step = PreparedFile::Step::EncryptionFailed;
            break;
        case Stage::Save:
            result.step = PreparedFile::Step::SaveRaised;
            break;
        }
    }
    return result;
}

} // namespace core
