#!/usr/bin/env python3
"""Writes the shipped seed files into share/:

  laenderneu.txt   17 lines per country, Windows-1252, CRLF
  feiertageneu.txt 4 lines per holiday (German nationwide holidays), Windows-1252, CRLF
  plzneu.db        SQLite file with the table PLZ that seeds a new postcode table

The output is deterministic (GUIDs are name-based), so running it again gives the same
files. Run from the repository root: scripts/gen_seed_files.py
"""
import datetime
import os
import sqlite3
import uuid

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "share")
NS = uuid.uuid5(uuid.NAMESPACE_URL, "velmopersonal:seed")

# code, German, English, French, ISO alpha-3, ISO numeric, currency, domain, vehicle code
COUNTRIES = [
    ("AD", "Andorra", "Andorra", "Andorre", "AND", "020", "EUR", ".ad", "AND"),
    ("AR", "Argentinien", "Argentina", "Argentine", "ARG", "032", "ARS", ".ar", "RA"),
    ("AS", "Amerikanisch-Samoa", "American Samoa", "Samoa américaines", "ASM", "016", "USD", ".as", ""),
    ("AT", "Österreich", "Austria", "Autriche", "AUT", "040", "EUR", ".at", "A"),
    ("AU", "Australien", "Australia", "Australie", "AUS", "036", "AUD", ".au", "AUS"),
    ("BD", "Bangladesch", "Bangladesh", "Bangladesh", "BGD", "050", "BDT", ".bd", "BD"),
    ("BE", "Belgien", "Belgium", "Belgique", "BEL", "056", "EUR", ".be", "B"),
    ("BG", "Bulgarien", "Bulgaria", "Bulgarie", "BGR", "100", "EUR", ".bg", "BG"),
    ("BR", "Brasilien", "Brazil", "Brésil", "BRA", "076", "BRL", ".br", "BR"),
    ("CA", "Kanada", "Canada", "Canada", "CAN", "124", "CAD", ".ca", "CDN"),
    ("CH", "Schweiz", "Switzerland", "Suisse", "CHE", "756", "CHF", ".ch", "CH"),
    ("CY", "Zypern", "Cyprus", "Chypre", "CYP", "196", "EUR", ".cy", "CY"),
    ("CZ", "Tschechien", "Czechia", "Tchéquie", "CZE", "203", "CZK", ".cz", "CZ"),
    ("DE", "Deutschland", "Germany", "Allemagne", "DEU", "276", "EUR", ".de", "D"),
    ("DK", "Dänemark", "Denmark", "Danemark", "DNK", "208", "DKK", ".dk", "DK"),
    ("EE", "Estland", "Estonia", "Estonie", "EST", "233", "EUR", ".ee", "EST"),
    ("ES", "Spanien", "Spain", "Espagne", "ESP", "724", "EUR", ".es", "E"),
    ("FI", "Finnland", "Finland", "Finlande", "FIN", "246", "EUR", ".fi", "FIN"),
    ("FO", "Färöer", "Faroe Islands", "Îles Féroé", "FRO", "234", "DKK", ".fo", "FO"),
    ("FR", "Frankreich", "France", "France", "FRA", "250", "EUR", ".fr", "F"),
    ("GB", "Großbritannien", "United Kingdom", "Royaume-Uni", "GBR", "826", "GBP", ".uk", "UK"),
    ("GG", "Guernsey", "Guernsey", "Guernesey", "GGY", "831", "GBP", ".gg", "GBG"),
    ("GL", "Grönland", "Greenland", "Groenland", "GRL", "304", "DKK", ".gl", ""),
    ("GP", "Guadeloupe", "Guadeloupe", "Guadeloupe", "GLP", "312", "EUR", ".gp", "F"),
    ("GR", "Griechenland", "Greece", "Grèce", "GRC", "300", "EUR", ".gr", "GR"),
    ("GU", "Guam", "Guam", "Guam", "GUM", "316", "USD", ".gu", ""),
    ("GY", "Guyana", "Guyana", "Guyana", "GUY", "328", "GYD", ".gy", "GUY"),
    ("HR", "Kroatien", "Croatia", "Croatie", "HRV", "191", "EUR", ".hr", "HR"),
    ("HU", "Ungarn", "Hungary", "Hongrie", "HUN", "348", "HUF", ".hu", "H"),
    ("IE", "Irland", "Ireland", "Irlande", "IRL", "372", "EUR", ".ie", "IRL"),
    ("IM", "Insel Man", "Isle of Man", "Île de Man", "IMN", "833", "GBP", ".im", "GBM"),
    ("IN", "Indien", "India", "Inde", "IND", "356", "INR", ".in", "IND"),
    ("IS", "Island", "Iceland", "Islande", "ISL", "352", "ISK", ".is", "IS"),
    ("IT", "Italien", "Italy", "Italie", "ITA", "380", "EUR", ".it", "I"),
    ("JE", "Jersey", "Jersey", "Jersey", "JEY", "832", "GBP", ".je", "GBJ"),
    ("JP", "Japan", "Japan", "Japon", "JPN", "392", "JPY", ".jp", "J"),
    ("LI", "Liechtenstein", "Liechtenstein", "Liechtenstein", "LIE", "438", "CHF", ".li", "FL"),
    ("LK", "Sri Lanka", "Sri Lanka", "Sri Lanka", "LKA", "144", "LKR", ".lk", "CL"),
    ("LT", "Litauen", "Lithuania", "Lituanie", "LTU", "440", "EUR", ".lt", "LT"),
    ("LU", "Luxemburg", "Luxembourg", "Luxembourg", "LUX", "442", "EUR", ".lu", "L"),
    ("LV", "Lettland", "Latvia", "Lettonie", "LVA", "428", "EUR", ".lv", "LV"),
    ("MC", "Monaco", "Monaco", "Monaco", "MCO", "492", "EUR", ".mc", "MC"),
    ("MD", "Moldau", "Moldova", "Moldavie", "MDA", "498", "MDL", ".md", "MD"),
    ("MH", "Marshallinseln", "Marshall Islands", "Îles Marshall", "MHL", "584", "USD", ".mh", ""),
    ("MK", "Nordmazedonien", "North Macedonia", "Macédoine du Nord", "MKD", "807", "MKD", ".mk", "NMK"),
    ("MP", "Nördliche Marianen", "Northern Mariana Islands", "Îles Mariannes du Nord", "MNP", "580", "USD", ".mp", ""),
    ("MQ", "Martinique", "Martinique", "Martinique", "MTQ", "474", "EUR", ".mq", "F"),
    ("MT", "Malta", "Malta", "Malte", "MLT", "470", "EUR", ".mt", "M"),
    ("MX", "Mexiko", "Mexico", "Mexique", "MEX", "484", "MXN", ".mx", "MEX"),
    ("NL", "Niederlande", "Netherlands", "Pays-Bas", "NLD", "528", "EUR", ".nl", "NL"),
    ("NO", "Norwegen", "Norway", "Norvège", "NOR", "578", "NOK", ".no", "N"),
    ("NZ", "Neuseeland", "New Zealand", "Nouvelle-Zélande", "NZL", "554", "NZD", ".nz", "NZ"),
    ("PK", "Pakistan", "Pakistan", "Pakistan", "PAK", "586", "PKR", ".pk", "PK"),
    ("PL", "Polen", "Poland", "Pologne", "POL", "616", "PLN", ".pl", "PL"),
    ("PM", "Saint-Pierre und Miquelon", "Saint Pierre and Miquelon", "Saint-Pierre-et-Miquelon", "SPM", "666", "EUR", ".pm", "F"),
    ("PR", "Puerto Rico", "Puerto Rico", "Porto Rico", "PRI", "630", "USD", ".pr", ""),
    ("PT", "Portugal", "Portugal", "Portugal", "PRT", "620", "EUR", ".pt", "P"),
    ("RE", "Réunion", "Réunion", "La Réunion", "REU", "638", "EUR", ".re", "F"),
    ("RO", "Rumänien", "Romania", "Roumanie", "ROU", "642", "RON", ".ro", "RO"),
    ("RU", "Russland", "Russia", "Russie", "RUS", "643", "RUB", ".ru", "RUS"),
    ("SE", "Schweden", "Sweden", "Suède", "SWE", "752", "SEK", ".se", "S"),
    ("SI", "Slowenien", "Slovenia", "Slovénie", "SVN", "705", "EUR", ".si", "SLO"),
    ("SK", "Slowakei", "Slovakia", "Slovaquie", "SVK", "703", "EUR", ".sk", "SK"),
    ("SM", "San Marino", "San Marino", "Saint-Marin", "SMR", "674", "EUR", ".sm", "RSM"),
    ("TH", "Thailand", "Thailand", "Thaïlande", "THA", "764", "THB", ".th", "T"),
    ("TR", "Türkei", "Türkiye", "Turquie", "TUR", "792", "TRY", ".tr", "TR"),
    ("US", "Vereinigte Staaten von Amerika", "United States of America", "États-Unis", "USA", "840", "USD", ".us", "USA"),
    ("VA", "Vatikanstadt", "Vatican City", "Cité du Vatican", "VAT", "336", "EUR", ".va", "V"),
    ("VI", "Amerikanische Jungferninseln", "United States Virgin Islands", "Îles Vierges des États-Unis", "VIR", "850", "USD", ".vi", ""),
    ("YT", "Mayotte", "Mayotte", "Mayotte", "MYT", "175", "EUR", ".yt", "F"),
    ("ZA", "Südafrika", "South Africa", "Afrique du Sud", "ZAF", "710", "ZAR", ".za", "ZA"),
]


def write_cp1252(name, lines):
    with open(os.path.join(ROOT, name), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp1252"))


def countries():
    lines = []
    for code, de, en, fr, a3, num, cur, tld, kfz in COUNTRIES:
        lines += [
            code,   # Laenderkuerzel
            de,     # Land
            cur,    # ISO-Waehrung
            "",     # Laenderschluessel
            "0,00", # Maut
            code,   # ISO3166LK2
            de,     # LandGerman
            en,     # LandEnglish
            fr,     # LandFrench
            a3,     # ISO3166LK3
            num,    # ISO3166NUM
            tld,    # DomainEndung
            code,   # DPDLKZ
            num,    # DPDCode
            cur,    # ISOWaehrung
            kfz,    # KFZLKZ
            "",     # LKZALT
        ]
    write_cp1252("laenderneu.txt", lines)


def easter(year):
    # Anonymous Gregorian algorithm (Meeus/Jones/Butcher).
    a = year % 19
    b, c = divmod(year, 100)
    d, e = divmod(b, 4)
    f = (b + 8) // 25
    g = (b - f + 1) // 3
    h = (19 * a + b - d - g + 15) % 30
    i, k = divmod(c, 4)
    l = (32 + 2 * e + 2 * i - h - k) % 7
    m = (a + 11 * h + 22 * l) // 451
    month, day = divmod(h + l - 7 * m + 114, 31)
    return datetime.date(year, month, day + 1)


def holidays():
    lines = []
    for year in range(2020, 2036):
        e = easter(year)
        days = [
            (datetime.date(year, 1, 1), "Neujahr"),
            (e - datetime.timedelta(days=2), "Karfreitag"),
            (e + datetime.timedelta(days=1), "Ostermontag"),
            (datetime.date(year, 5, 1), "Tag der Arbeit"),
            (e + datetime.timedelta(days=39), "Christi Himmelfahrt"),
            (e + datetime.timedelta(days=50), "Pfingstmontag"),
            (datetime.date(year, 10, 3), "Tag der Deutschen Einheit"),
            (datetime.date(year, 12, 25), "1. Weihnachtstag"),
            (datetime.date(year, 12, 26), "2. Weihnachtstag"),
        ]
        for day, name in sorted(days):
            guid = uuid.uuid5(NS, "feiertag:" + day.isoformat())
            lines += [day.strftime("%d.%m.%Y"), name, "Wahr", "{" + str(guid).upper() + "}"]
    write_cp1252("feiertageneu.txt", lines)


# A small postcode seed: the capitals of the German states.
POSTCODES = [
    ("01067", "Dresden", "Sachsen", "SN"),
    ("04109", "Leipzig", "Sachsen", "SN"),
    ("10115", "Berlin", "Berlin", "BE"),
    ("14467", "Potsdam", "Brandenburg", "BB"),
    ("19053", "Schwerin", "Mecklenburg-Vorpommern", "MV"),
    ("20095", "Hamburg", "Hamburg", "HH"),
    ("24103", "Kiel", "Schleswig-Holstein", "SH"),
    ("28195", "Bremen", "Bremen", "HB"),
    ("30159", "Hannover", "Niedersachsen", "NI"),
    ("39104", "Magdeburg", "Sachsen-Anhalt", "ST"),
    ("40213", "Düsseldorf", "Nordrhein-Westfalen", "NW"),
    ("50667", "Köln", "Nordrhein-Westfalen", "NW"),
    ("55116", "Mainz", "Rheinland-Pfalz", "RP"),
    ("60311", "Frankfurt am Main", "Hessen", "HE"),
    ("65183", "Wiesbaden", "Hessen", "HE"),
    ("66111", "Saarbrücken", "Saarland", "SL"),
    ("70173", "Stuttgart", "Baden-Württemberg", "BW"),
    ("80331", "München", "Bayern", "BY"),
    ("90402", "Nürnberg", "Bayern", "BY"),
    ("99084", "Erfurt", "Thüringen", "TH"),
]


def postcodes():
    path = os.path.join(ROOT, "plzneu.db")
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute(
        "CREATE TABLE PLZ (PLZGUID VARCHAR(38) NOT NULL PRIMARY KEY, Laenderkuerzel VARCHAR(5), "
        "PLZ VARCHAR(10), Ort VARCHAR(60), Ortsklasse VARCHAR(1), Region VARCHAR(50), RegionKurz VARCHAR(5))"
    )
    for plz, ort, region, kurz in POSTCODES:
        guid = "{" + str(uuid.uuid5(NS, "plz:DE:" + plz)).upper() + "}"
        db.execute("INSERT INTO PLZ VALUES (?, 'DE', ?, ?, NULL, ?, ?)", (guid, plz, ort, region, kurz))
    db.commit()
    db.execute("VACUUM")
    db.close()


if __name__ == "__main__":
    os.makedirs(ROOT, exist_ok=True)
    countries()
    holidays()
    postcodes()
