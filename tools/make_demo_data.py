#!/usr/bin/python3
"""Makes the demo catalogue of one edition: the CSV files for build_catalogue, the location
workbook (written with xlwt), and the list of atlas PDFs the workbook points at.

The edition's own atlases are filed under their categories; a subtree of atlases of the other
disciplines fills all four levels. Some atlases are left out of the workbook, and some workbook
rows point at files that will not exist, so every mark and status message shows.

Usage: make_demo_data.py <atlases.csv> <edition> <out-dir> <program-dir> <atlas-folder>
The workbook is written into the program folder under the edition's name.
"""
import csv
import os
import sys

import xlwt

EDITION_NAMES = {
    "architecture": "建筑", "structure": "结构", "water": "给排水", "hvac": "暖通空调", "power": "动力",
}


def main():
    source, edition, out_dir, program_dir, atlas_folder = sys.argv[1:6]
    workbook_path = os.path.join(program_dir, EDITION_NAMES[edition] + ".xls")
    rows = list(csv.DictReader(open(source, encoding="utf-8")))
    os.makedirs(out_dir, exist_ok=True)

    categories = []  # (id, name, parent id or '')
    atlases = []     # (id, title, code, class id, code2, status, replaced by, since)
    by_path = {}

    def category(path):
        """Id of the category at `path` (a tuple of names), made on first use."""
        if path in by_path:
            return by_path[path]
        parent = category(path[:-1]) if len(path) > 1 else ""
        new_id = len(categories) + 1
        categories.append((new_id, path[-1], parent))
        by_path[path] = new_id
        return new_id

    def add_atlas(path, row):
        atlas_id = 1001 + len(atlases)
        atlases.append((atlas_id, row["title"], row["code"], category(path), row["code"],
                        row.get("status", ""), row.get("replaced_by", ""), row.get("since", "")))

    own = [r for r in rows if r["edition"] == edition]
    others = [r for r in rows if r["edition"] != edition]
    for r in own:
        path = tuple(p for p in (r["category_level1"], r["category_level2"], r["category_level3"]) if p)
        if r["category_level1"] == "综合" and not r["category_level3"]:
            path = path[:1]  # general atlases sit right under their top category
        add_atlas(path, r)
    # Atlases of the other disciplines, four levels deep: discipline, its top category, its
    # second-level category.
    for r in others:
        path = ("其他专业图集", EDITION_NAMES[r["edition"]], r["category_level1"], r["category_level2"])
        add_atlas(path, r)
    # A category below the fourth level, which the tree never shows.
    deep = category(("其他专业图集", "结构", "混凝土结构", "平法制图规则", "更深一层"))
    atlases.append((9001, "不应显示的图集", "00X000", deep, "00X000", "", "", ""))

    with open(os.path.join(out_dir, "categories.csv"), "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f)
        w.writerow(["sublibid", "sublibname", "upsublibid"])
        w.writerows(categories)
    with open(os.path.join(out_dir, "atlases.csv"), "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f)
        w.writerow(["id", "title", "code", "ClassID", "code2", "status", "replacedBy", "since"])
        w.writerows(atlases)

    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    for col, name in enumerate(["id", "图集所在文件夹", "文件名"]):
        sheet.write(0, col, name)
    located = []
    missing_folder = os.path.join(atlas_folder, "未下载")
    line = 1
    for index, (atlas_id, title, code, *_) in enumerate(atlases):
        if index % 6 == 5:
            continue  # not in the workbook: marked [×]
        folder = missing_folder if index % 5 == 4 else atlas_folder
        # Ids stand in the sheet as numbers, a few as text, as people type them.
        sheet.write(line, 0, str(atlas_id) if index % 4 == 3 else atlas_id)
        # Folders relative to the workbook's own: the demo opens wherever it is moved or installed.
        sheet.write(line, 1, os.path.relpath(folder, program_dir))
        sheet.write(line, 2, code + ".pdf")
        line += 1
        if folder == atlas_folder:
            located.append((code, title, os.path.join(folder, code + ".pdf")))
    book.save(workbook_path)

    with open(os.path.join(out_dir, "located.csv"), "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f)
        w.writerow(["code", "title", "path"])
        w.writerows(located)


if __name__ == "__main__":
    main()
