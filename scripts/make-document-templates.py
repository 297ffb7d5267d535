#!/usr/bin/env python3
"""Writes the shipped document templates share/velmo01.docx … velmo04.docx and
share/velmo11.xlsx: letters with the bookmarks the document run fills, and a time
sheet workbook. Run again after changing the texts below; the output is reproducible."""
import os
import sys
import zipfile
from xml.sax.saxutils import escape

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "share")
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
STAMP = (2026, 1, 1, 0, 0, 0)

def write_zip(path, parts):
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data.encode("utf-8"))
    os.replace(tmp, path)

class Doc:
    def __init__(self):
        self.body = []
        self.next_id = 0

    def para(self, *items, bold=False, size=None, space_after=None):
        ppr = "" if space_after is None else f'<w:pPr><w:spacing w:after="{space_after}"/></w:pPr>'
        out = []
        for it in items:
            if isinstance(it, tuple):  # ("mark", name) or ("mark", name, text)
                name = it[1]
                text = it[2] if len(it) > 2 else ""
                i = self.next_id
                self.next_id += 1
                out.append(f'<w:bookmarkStart w:id="{i}" w:name="{name}"/>')
                if text:
                    out.append(self.run(text, bold, size))
                out.append(f'<w:bookmarkEnd w:id="{i}"/>')
            else:
                out.append(self.run(it, bold, size))
        self.body.append(f"<w:p>{ppr}{''.join(out)}</w:p>")

    @staticmethod
    def run(text, bold=False, size=None):
        rpr = ""
        if bold or size:
            rpr = "<w:rPr>" + ("<w:b/>" if bold else "") + (f'<w:sz w:val="{size}"/>' if size else "") + "</w:rPr>"
        return f'<w:r>{rpr}<w:t xml:space="preserve">{escape(text)}</w:t></w:r>'

    def save(self, path):
        types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                 '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                 '<Default Extension="xml" ContentType="application/xml"/>'
                 '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
                 '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
                 '</Types>')
        rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
                '</Relationships>')
        doc_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
                    '</Relationships>')
        styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                  f'<w:styles xmlns:w="{W}"><w:docDefaults><w:rPrDefault><w:rPr>'
                  '<w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:cs="Arial"/><w:sz w:val="22"/><w:lang w:val="de-DE"/>'
                  '</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="0"/></w:pPr></w:pPrDefault>'
                  '</w:docDefaults></w:styles>')
        sect = ('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
                '<w:pgMar w:top="1417" w:right="1134" w:bottom="1134" w:left="1417" w:header="708" w:footer="708" w:gutter="0"/>'
                '</w:sectPr>')
        document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                    f'<w:document xmlns:w="{W}"><w:body>{"".join(self.body)}{sect}</w:body></w:document>')
        write_zip(path, [("[Content_Types].xml", types), ("_rels/.rels", rels),
                         ("word/document.xml", document), ("word/_rels/document.xml.rels", doc_rels),
                         ("word/styles.xml", styles)])

def letter_head(d):
    d.para(("mark", "Anschrift"))
    for _ in range(4):
        d.para("")
    d.para("Datum: ", ("mark", "Datum"))
    d.para("Personalnummer: ", ("mark", "Kundennummer"))
    d.para("")

def letter(path, title, body_lines, ask_subject=True):
    d = Doc()
    letter_head(d)
    if ask_subject:
        d.para(("mark", "Betreff"), bold=True)
    else:
        d.para(title, bold=True)
    d.para("")
    d.para(("mark", "Briefanrede"), ",")
    d.para("")
    d.para(("mark", "Textstart"))
    for line in body_lines:
        d.para(*line) if isinstance(line, list) else d.para(line)
    d.para("")
    d.para("Mit freundlichen Grüßen")
    d.save(path)

def workbook(path):
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
             '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
             '</Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
            '</Relationships>')
    wb = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
          'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
          '<sheets><sheet name="Stundenzettel" sheetId="1" r:id="rId1"/></sheets></workbook>')
    wb_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
               '</Relationships>')
    def cell(ref, text):
        return f'<c r="{ref}" t="inlineStr"><is><t>{escape(text)}</t></is></c>'
    rows = [f'<row r="1">{cell("A1", "Stundenzettel")}</row>',
            f'<row r="2">{cell("A2", "Name:")}{cell("C2", "Monat:")}</row>',
            f'<row r="4">{cell("A4", "Datum")}{cell("B4", "Beginn")}{cell("C4", "Ende")}{cell("D4", "Pause")}{cell("E4", "Stunden")}</row>']
    for r in range(5, 36):
        rows.append(f'<row r="{r}"><c r="E{r}"><f>IF(C{r}="","",(C{r}-B{r})*24-D{r})</f></c></row>')
    rows.append(f'<row r="37">{cell("D37", "Summe")}<c r="E37"><f>SUM(E5:E35)</f></c></row>')
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             '<cols><col min="1" max="1" width="14" customWidth="1"/><col min="2" max="5" width="10" customWidth="1"/></cols>'
             f'<sheetData>{"".join(rows)}</sheetData></worksheet>')
    write_zip(path, [("[Content_Types].xml", types), ("_rels/.rels", rels), ("xl/workbook.xml", wb),
                     ("xl/_rels/workbook.xml.rels", wb_rels), ("xl/worksheets/sheet1.xml", sheet)])

def main():
    os.makedirs(ROOT, exist_ok=True)
    letter(os.path.join(ROOT, "velmo01.docx"), "Schreiben", [""])
    letter(os.path.join(ROOT, "velmo02.docx"), "Einladung zum Mitarbeitergespräch",
           ["hiermit laden wir Sie zu einem Gespräch ein am: ", ["Termin: ", ("mark", "Termin")],
            ["Ort: ", ("mark", "Gespraechsort")]], ask_subject=False)
    letter(os.path.join(ROOT, "velmo03.docx"), "Abmahnung",
           ["wir müssen Sie auf folgendes Fehlverhalten hinweisen:", ["", ("mark", "Sachverhalt")],
            "Im Wiederholungsfall müssen Sie mit weiteren arbeitsrechtlichen Konsequenzen rechnen."],
           ask_subject=False)
    d = Doc()
    d.para("Arbeitszeugnis", bold=True, size=32)
    d.para("")
    d.para("Frau/Herr ", ("mark", "Vorname"), " ", ("mark", "Nachname"),
           ", Personalnummer ", ("mark", "Kundennummer"), ", war vom ", ("mark", "Eintritt"),
           " bis zum ", ("mark", "Austritt"), " in unserem Unternehmen als ", ("mark", "Taetigkeit"), " beschäftigt.")
    d.para("")
    d.para(("mark", "Textstart"))
    d.para("")
    d.para("Wir danken Frau/Herrn ", ("mark", "Nachname1"), " für die Zusammenarbeit und wünschen alles Gute.")
    d.para("")
    d.para("Ort, ", ("mark", "Datum"))
    d.save(os.path.join(ROOT, "velmo04.docx"))
    workbook(os.path.join(ROOT, "velmo11.xlsx"))
    return 0

if __name__ == "__main__":
    sys.exit(main())
