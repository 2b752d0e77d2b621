// SPDX-License-Identifier: MIT
// Writes the class the class book's benchmark computes: N students of the weighted sheet, as
// an XLSX of values (what `tallyfen compute` reads) and as the same sheet with the results as
// formulas (what a spreadsheet program recomputes), so both do the same work on the same data.
//
//   classbook_data N VALUES.xlsx FORMULAS.xlsx

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <xlsxwriter.h>

namespace {

const char *const Headers[] = {"座號",  "學號",   "姓名",   "作業1",    "作業2",    "作業3",
                               "作業4", "期中考", "期末考", "作業小計", "作業平均", "學期總分"};
const char *const Surnames[] = {"王", "陳", "林", "黃", "張", "李", "吳", "劉"};
const char *const Given[] = {"小明", "怡君", "志豪", "雅婷", "家豪", "淑芬", "冠宇", "欣怡"};
const int Weights[] = {10, 10, 10, 10, 30, 30};

bool Write(const char *path, int students, bool formulas)
{
    lxw_workbook *book = workbook_new(path);
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, "成績");
    const int columns = formulas ? 12 : 9;
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), Headers[c], nullptr);
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> score(40, 100);
    for (int i = 0; i < students; ++i) {
        const lxw_row_t r = static_cast<lxw_row_t>(i + 1);
        worksheet_write_number(sheet, r, 0, i + 1, nullptr);
        worksheet_write_string(sheet, r, 1, std::to_string(110000 + i).c_str(), nullptr);
        const std::string name = std::string(Surnames[i % 8]) + Given[(i / 8) % 8];
        worksheet_write_string(sheet, r, 2, name.c_str(), nullptr);
        for (int c = 3; c < 9; ++c)
            worksheet_write_number(sheet, r, static_cast<lxw_col_t>(c), score(random), nullptr);
        if (!formulas)
            continue;
        // The sheet's own rules: contributions (score x weight) / 100, the homework subtotal
        // and average, the total of all six contributions.
        const std::string n = std::to_string(i + 2);
        std::string contributions[6];
        for (int k = 0; k < 6; ++k)
            contributions[k] = "(" + std::string(1, static_cast<char>('D' + k)) + n + "*" +
                               std::to_string(Weights[k]) + ")/100";
        const std::string subtotal = contributions[0] + "+" + contributions[1] + "+" +
                                     contributions[2] + "+" + contributions[3];
        worksheet_write_formula(sheet, r, 9, ("=" + subtotal).c_str(), nullptr);
        worksheet_write_formula(sheet, r, 10, ("=AVERAGE(D" + n + ":G" + n + ")").c_str(), nullptr);
        worksheet_write_formula(
            sheet, r, 11,
            ("=" + subtotal + "+" + contributions[4] + "+" + contributions[5]).c_str(), nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: classbook_data N VALUES.xlsx FORMULAS.xlsx\n");
        return 2;
    }
    const int students = std::atoi(argv[1]);
    if (students < 1 || !Write(argv[2], students, false) || !Write(argv[3], students, true)) {
        std::fprintf(stderr, "classbook_data: cannot write the files\n");
        return 1;
    }
    return 0;
}
