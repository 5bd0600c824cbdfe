#include "label/label_templates.h"

namespace marbete {
namespace {

// Both templates end with the same contents line.
constexpr const char* kContents = "CONTENIDO: 1 PIEZA";

// Lines 2 to 5 name the importer and distributor; both templates share them.
constexpr LineSetting kDistribution[] = {
    {1, "DISTRIBUIDO POR:"},
    {2, "DISTRIBUIDORA ALZOR, S.A. DE C.V."},
    {3, "RIO TALMEZ No. 5819, COL. EL MIRADOR"},
    {4, "PUERTOVERDE, LAGUNAS, MEXICO."},
    {5, "RFC: ALZ9503016K7   C.P.51627"},
    {6, "HECHO EN MEXICO"},
    {8, kContents},
};

constexpr LineSetting kImport[] = {
    {1, "IMPORTADO POR:"},
    {6, "HECHO EN CHINA"},
    {7, "PEDIMENTO No."},
    {8, kContents},
};

constexpr LineSetting kInitialLine5 = {5, "RFC: ALZ9503016K7   C.P. 51627"};

void apply(LabelTexts& texts, std::span<const LineSetting> settings) {
    for (const LineSetting& setting : settings) {
        texts.at(static_cast<std::size_t>(setting.line - 1)) = setting.text;
    }
}

} // namespace

std::span<const LineSetting> distributionTemplateSettings() {
    return kDistribution;
}

std::span<const LineSetting> importTemplateSettings() {
    return kImport;
}

LabelTexts distributionTemplateTexts() {
    LabelTexts texts;
    apply(texts, kDistribution);
    return texts;
}

LabelTexts importTemplateTexts() {
    LabelTexts texts = distributionTemplateTexts();
    apply(texts, kImport);
    return texts;
}

LabelTexts initialLabelTexts() {
    LabelTexts texts = importTemplateTexts();
    apply(texts, std::span(&kInitialLine5, 1));
    return texts;
}

} // namespace marbete
