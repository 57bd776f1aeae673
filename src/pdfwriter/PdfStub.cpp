/*
 * Gives the writer's functions bodies that ignore their arguments and return 0 or an empty string,
 * except for the two unit conversions, which do their arithmetic. No state is kept, so a 0 from
 * pdf_Save does not mean that a file was written. The signatures match those in PdfPages.cpp and
 * PdfText.cpp, so linking both sets defines them twice.
 */
#include "pdfwriter/PdfWriter.h"

// Placeholder bodies so that dependants link while the writer is built.
int pdf_Reset() {
    return 0;
}
int pdf_Create(int, const std::string&, int) {
    return 0;
}
int pdf_SetDisplayMode(int, int) {
    return 0;
}
int pdf_SetTitle(const std::string&) {
    return 0;
}
int pdf_SetAuthor(const std::string&) {
    return 0;
}
int pdf_SetCreator(const std::string&) {
    return 0;
}
int pdf_SetFont(const std::string&, int64_t) {
    return 0;
}
int pdf_AddPage(int, const std::string&) {
    return 0;
}
int pdf_ImageFromMem(const std::string&, int, int, const uint8_t*, int64_t, float, float, float,
                     float, float, float) {
    return 0;
}
int pdf_SetXY(float, float) {
    return 0;
}
int pdf_Cell(float, float, const std::string&, int, int) {
    return 0;
}
float pdf_GetStringWidth(const std::string&) {
    return 0;
}
int pdf_Save(const std::string&) {
    return 0;
}
int64_t pdf_GetErrorCode() {
    return 0;
}
std::string pdf_GetErrorMessage() {
    return {};
}
// The divisor is 72 / 25.4, the points in a millimetre.
float pdf_PointsToMillimetres(int64_t points) {
    return static_cast<float>(points) / 2.8346457f;
}
float pdf_MillimetresToPoints(float millimetres) {
    return millimetres * 2.8346457f;
}
