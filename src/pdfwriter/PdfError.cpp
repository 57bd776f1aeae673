/*
 * Keeps one error record in the document: ipf_SetError turns a code, an operation name and a site
 * into stored values and a ready message, and the getters read them back. Nothing here clears the
 * record; each new error overwrites the code and message of the one before.
 */
#include "pdfwriter/PdfError.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWriter.h"

#include <cerrno>
#include <string>

namespace {

struct ErrorTextEntry {
    int64_t code;
    std::string_view text;
};

constexpr ErrorTextEntry kErrorTexts[] = {
    {PDF_ERROR_OUT_OF_MEMORY, "Out of memory"},
    {PDF_ERROR_INVALID_PARAMETERS, "Invalid parameters"},
    {PDF_ERROR_FILE_CREATION, "File creation error"},
    {PDF_ERROR_FILE_IO, "File I/O error"},
    {PDF_ERROR_PNG, "Unsupported PNG header or data corrupted"},
};

} // namespace

std::string_view ipf_ErrorText(int64_t code) {
    for (const ErrorTextEntry& entry : kErrorTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return "Unknown error";
}

int ipf_SetError(int64_t code, std::string_view operation, int64_t site) {
    // Taken first, before anything here can change it.
    const int systemError = errno;
    PdfDocument& doc = ipf_Document();
    const bool fileError = code == PDF_ERROR_FILE_CREATION || code == PDF_ERROR_FILE_IO;
    // After other codes errno may be left over from an unrelated call, so they store 0.
    doc.systemError = fileError ? systemError : 0;
    doc.errorCode = code;
    if (site != 0) {
        doc.errorSite = site;
    }
    std::string message;
    message += ipf_ErrorText(code);
    message += "\r\n\r\nin ";
    message += operation;
    message += "() on line ";
    // Read from the record, not from the argument, so that a site of 0 prints the one stored
    // earlier.
    message += std::to_string(doc.errorSite);
    message += ".\r\n";
    doc.errorMessage = std::move(message);
    return static_cast<int>(code);
}

int64_t pdf_GetErrorCode() {
    return ipf_Document().errorCode;
}

std::string pdf_GetErrorMessage() {
    return ipf_Document().errorMessage;
}

int pdf_LastSystemError() {
    return ipf_Document().systemError;
}

std::string pdf_GetErrorFile() {
    return ipf_Document().errorFile;
}

int64_t pdf_GetErrorSite() {
    return ipf_Document().errorSite;
}
