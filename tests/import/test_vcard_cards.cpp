// vCard files as records: one row per export shape (Android, iPhone, Google, Thunderbird,
// Outlook) and per rule of the format, the bad inputs among them. Each row gives the bytes of a
// file and the records it must give, lines separated by LF.

#include "import/vcard_cards.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tw::vcard {
namespace {

// `cards` counts the cards read and `unnamed` those among them that gave no record, so a row
// expects `cards` minus `unnamed` records: three cards with two unnamed leave the one record
// "Kept".
struct CardCase {
    const char* name;
    std::string file;
    std::vector<std::string> records;
    std::size_t cards;
    std::size_t unnamed = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `CardCase`. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const CardCase& c, std::ostream* os) {
    *os << c.name;
}

// `text` in UTF-16 of either byte order, after `mark`.
std::string utf16(std::string mark, std::u16string_view text, bool bigEndian) {
    // Each code unit gives two bytes: U+015C becomes 5C 01 in little-endian and 01 5C in
    // big-endian order. A character beyond U+FFFF, like U+1F600 in one row, already comes as two
    // surrogate units; these keep their order, and only the bytes within each unit depend on
    // `bigEndian`.
    for (const char16_t u : text) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        mark += bigEndian ? high : low;
        mark += bigEndian ? low : high;
    }
    // With an empty `mark` the reader has to tell the byte order from the text itself, as the
    // big-endian row demands.
    return mark;
}

// Android's contacts app, vCard 2.1: quoted-printable UTF-8 names and a note with soft line
// breaks, bare types, a base64 photo ending in a blank line, Android's own X- property.
const char* const kAndroid =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ok=C3=A1for;Ad=C3=A1;;;\r\n"
    "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ad=C3=A1 Ok=C3=A1for\r\n"
    "TEL;CELL:+234 803 555 0199\r\n"
    "TEL;WORK:+234 1 555 0100\r\n"
    "EMAIL;HOME:ada@example.ng\r\n"
    "ADR;HOME:;;12 Marina Road;Lagos;;101001;Nigeria\r\n"
    "NOTE;ENCODING=QUOTED-PRINTABLE:Met at the trade fair=0D=0A=\r\n"
    "prefers calls after 10=\r\n"
    " am\r\n"
    "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\r\n"
    " /2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8U\r\n"
    "\r\n"
    "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Dee;1;;;;;;;;;;;;;\r\n"
    "END:VCARD\r\n";

// The iPhone's export, vCard 3.0: lines folded at 75 characters, item groups with
// X-ABLabel (a label typed by the user and one of Apple's own), a birthday without a year,
// escaped commas and line breaks, a folded base64 photo.
const char* const kIphone =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "PRODID:-//Apple Inc.//iPhone OS 17.2//EN\n"
    "N:Marsh;Tobin;;;\n"
    "FN:Tobin Marsh\n"
    "ORG:Harbour Freight Ltd;Shipping\n"
    "TITLE:Dispatch manager\n"
    "EMAIL;type=INTERNET;type=WORK;type=pref:tobin@harbour.example\n"
    "TEL;type=CELL;type=VOICE;type=pref:+675 7123 4567\n"
    "item1.TEL:+675 321 0000\n"
    "item1.X-ABLabel:Port Moresby office\n"
    "item2.ADR;type=WORK;type=pref:;;Champion Parade 4;Port Moresby;NCD;;Papua New Gu\n"
    " inea\n"
    "item2.X-ABADR:pg\n"
    "item3.URL;type=pref:https://harbour.exa\n"
    " mple/tobin\n"
    "item3.X-ABLabel:_$!<HomePage>!$_\n"
    "BDAY;X-APPLE-OMIT-YEAR=1604:1604-03-07\n"
    "NOTE:Ships on Tuesdays\\, Thursdays\\nAsk for the manifest\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAASABIAAD/4QBMRXhpZgAATU0AKgAAAAgAAYdp\n"
    " AAQAAAABAAAAGgAAAAAAA6ABAAMAAAABAAEAAKACAAQAAAABAAAAJqADAAQAAAABAAAAJgAAAAD/\n"
    "X-SOCIALPROFILE;type=twitter:https://twitter.com/tobin\n"
    "END:VCARD\n";

// Google Contacts, vCard 3.0: a label for a group's phone and e-mail, TYPE=INTERNET, a
// nickname, a year-less birthday as --MM-DD, the group membership in CATEGORIES.
const char* const kGoogle =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "FN:Mele Tupou\r\n"
    "N:Tupou;Mele;;;\r\n"
    "NICKNAME:Mel\r\n"
    "EMAIL;TYPE=INTERNET;TYPE=HOME:mele@example.to\r\n"
    "item1.EMAIL;TYPE=INTERNET:m.tupou@reef.example\r\n"
    "item1.X-ABLabel:Reef project\r\n"
    "TEL;TYPE=CELL:+676 77 12345\r\n"
    "item2.TEL:+676 23 456\r\n"
    "item2.X-ABLabel:Nuku'alofa shop\r\n"
    "ADR;TYPE=HOME:;;Taufa'ahau Road 8;Nuku'alofa;;;Tonga\r\n"
    "ORG:Reef Traders\r\n"
    "TITLE:Owner\r\n"
    "BDAY:--11-30\r\n"
    "item3.URL:https://reef.example\r\n"
    "item3.X-ABLabel:PROFILE\r\n"
    "NOTE:Orders vanilla twice a year\r\n"
    "CATEGORIES:myContacts,starred\r\n"
    "END:VCARD\r\n";

// Thunderbird's address book, vCard 4.0: PREF=1, VALUE=TEXT, a tel: URI with an
// extension and a quoted type list, a full birthday and an anniversary as basic dates, a UID.
const char* const kThunderbird =
    "BEGIN:VCARD\r\n"
    "VERSION:4.0\r\n"
    "FN:Ngozi Eze\r\n"
    "N:Eze;Ngozi;;;\r\n"
    "EMAIL;PREF=1:ngozi@example.org\r\n"
    "TEL;TYPE=work;VALUE=TEXT:+234 9 555 0142\r\n"
    "TEL;VALUE=URI;TYPE=\"cell,voice\":tel:+234-802-555-0177;ext=12\r\n"
    "ADR;TYPE=home:;;5 Garden Close;Abuja;FCT;900001;Nigeria\r\n"
    "URL;TYPE=work:https://eze.example.org\r\n"
    "BDAY;VALUE=DATE:19900215\r\n"
    "ANNIVERSARY:20150620\r\n"
    "NOTE:Line one\\nLine two\r\n"
    "UID:urn:uuid:1b4c3f6e-7a2d-4a8e-9c55-0a1b2c3d4e5f\r\n"
    "X-MOZILLA-HTML:FALSE\r\n"
    "END:VCARD\r\n";

// Outlook, vCard 2.1 in Windows-1252: CHARSET=Windows-1252 and an ORG without a CHARSET in
// the same code page, LANGUAGE, bare WORK;VOICE and WORK;FAX, a LABEL repeating the address,
// the folded X-MS-OL-DESIGN, a quoted-printable note with a euro sign.
const char* const kOutlook =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;LANGUAGE=de;CHARSET=Windows-1252:M\xFCller;J\xFCrgen\r\n"
    "FN;CHARSET=Windows-1252:J\xFCrgen M\xFCller\r\n"
    "ORG:M\xFCller & S\xF6hne GmbH;Einkauf\r\n"
    "TITLE;CHARSET=Windows-1252:Eink\xE4ufer\r\n"
    "TEL;WORK;VOICE:+49 30 5550 1234\r\n"
    "TEL;WORK;FAX:+49 30 5550 1299\r\n"
    "ADR;WORK;PREF;CHARSET=Windows-1252:;;Hauptstra\xDF"
    "e 5;Berlin;;10115;Deutschland\r\n"
    "LABEL;WORK;PREF;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:Hauptstra=DFe 5=0D=0A=\r\n"
    "10115 Berlin\r\n"
    "X-MS-OL-DEFAULT-POSTAL-ADDRESS:2\r\n"
    "URL;WORK:http://www.mueller-soehne.example\r\n"
    "EMAIL;PREF;INTERNET:j.mueller@mueller-soehne.example\r\n"
    "X-MS-OL-DESIGN;CHARSET=utf-8:<card xmlns=\"http://schemas.microsoft.com/office/outlook/"
    "12/electronicbusinesscards\" ver=\"1.0\" layout=\"left\"><img xmlns=\"\" align=\"tleft\"\r\n"
    " area=\"32\" use=\"photo\"/></card>\r\n"
    "NOTE;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:Preise in =80=0D=0ARabatt 5 %\r\n"
    "REV:20270101T120000Z\r\n"
    "END:VCARD\r\n";

// Built on first use and alive until the program ends, so the reference stays good for both tests
// that walk the table. The records share one layout: title, nickname, company, job title, phones,
// e-mails, addresses, web, birthday, anniversary, notes, whatever the order in the card. The
// Thunderbird card gives EMAIL before TEL, yet its record shows the phones first. A phone given
// twice with the same label appears once.
const std::vector<CardCase>& cardCases() {
    // Some literals are split right after a hex escape because the escape takes in as many hex
    // digits as follow: `\xE9` joined to the next `e` would be read as `\xE9e`. Keep such splits
    // when editing a row. A doubled backslash before n puts the two characters backslash and n
    // into the file, which is the format's own line break inside a value, while a single one ends
    // a line of the card.
    static const std::vector<CardCase> cases = {
        {"android_2_1",
         kAndroid,
         {"Ad\u00e1 Ok\u00e1for\nPhone (mobile): +234 803 555 0199\nPhone (work): +234 1 555 "
          "0100\nE-mail (home): ada@example.ng\nAddress (home): 12 Marina Road, Lagos, 101001, "
          "Nigeria\nMet at the trade fair\nprefers calls after 10 am"},
         1},
        {"iphone_3_0",
         kIphone,
         {"Tobin Marsh\nCompany: Harbour Freight Ltd, Shipping\nJob title: Dispatch "
          "manager\nPhone (mobile): +675 7123 4567\nPhone (Port Moresby office): +675 321 "
          "0000\nE-mail (work): tobin@harbour.example\nAddress (work): Champion Parade 4, Port "
          "Moresby, NCD, Papua New Guinea\nWeb (home page): https://harbour.example/tobin\n"
          "Birthday: 03-07\nShips on Tuesdays, Thursdays\nAsk for the manifest"},
         1},
        {"google_3_0",
         kGoogle,
         {"Mele Tupou\nNickname: Mel\nCompany: Reef Traders\nJob title: Owner\nPhone (mobile): "
          "+676 77 12345\nPhone (Nuku'alofa shop): +676 23 456\nE-mail (home): "
          "mele@example.to\nE-mail (Reef project): m.tupou@reef.example\nAddress (home): "
          "Taufa'ahau Road 8, Nuku'alofa, Tonga\nWeb (PROFILE): https://reef.example\nBirthday: "
          "11-30\nOrders vanilla twice a year"},
         1},
        {"thunderbird_4_0",
         kThunderbird,
         {"Ngozi Eze\nPhone (work): +234 9 555 0142\nPhone (mobile): +234-802-555-0177 ext. "
          "12\nE-mail: ngozi@example.org\nAddress (home): 5 Garden Close, Abuja, FCT, 900001, "
          "Nigeria\nWeb (work): https://eze.example.org\nBirthday: 02-15-1990\nAnniversary: "
          "06-20-2015\nLine one\nLine two"},
         1},
        {"outlook_2_1_windows_1252",
         kOutlook,
         {"J\u00fcrgen M\u00fcller\nCompany: M\u00fcller & S\u00f6hne GmbH, Einkauf\nJob title: "
          "Eink\u00e4ufer\nPhone (work): +49 30 5550 1234\nPhone (work, fax): +49 30 5550 "
          "1299\nE-mail: j.mueller@mueller-soehne.example\nAddress (work): Hauptstra\u00dfe 5, "
          "Berlin, 10115, Deutschland\nWeb (work): http://www.mueller-soehne.example\nPreise in "
          "\u20ac\nRabatt 5 %"},
         1},
        {"one_file_of_every_version",
         std::string(kOutlook) + kIphone + kThunderbird + kAndroid,
         {},  // filled below from the single rows
         4},
        {"parameter_forms",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Kai Lindqvist\n"
         "TEL;TYPE=WORK,VOICE:+46 8 555 100\n"
         "TEL;type=work;type=fax:+46 8 555 101\n"
         "TEL;CELL:+46 70 555 1020\n"
         "TEL;TYPE=\"home\":+46 8 555 102\n"
         "tel;Type=Pager:+46 74 555 103\n"
         "TEL;TYPE=X-Boat:+46 70 555 104\n"
         "TEL:+46 8 555 105\n"
         "END:VCARD\n",
         {"Kai Lindqvist\nPhone (work): +46 8 555 100\nPhone (work, fax): +46 8 555 101\nPhone "
          "(mobile): +46 70 555 1020\nPhone (home): +46 8 555 102\nPhone (pager): +46 74 555 "
          "103\nPhone (Boat): +46 70 555 104\nPhone: +46 8 555 105"},
         1},
        {"escapes",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Smith\\, Jo\nORG:Semi\\;colon Ltd;Back\\\\slash\n"
         "NOTE:path C:\\\\data\\nsecond\\Nline\\, done \\x kept\nEND:VCARD\n",
         {"Smith, Jo\nCompany: Semi;colon Ltd, Back\\slash\npath C:\\data\nsecond\nline, done \\x "
          "kept"},
         1},
        {"folding_3_0_drops_one_space_2_1_keeps_it",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Tobin Ma\n rsh\nNOTE:one\n\t two\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:2.1\nFN:Ada\n Quell\nEND:VCARD\n",
         {"Tobin Marsh\none two", "Ada Quell"},
         2},
        {"quoted_printable_soft_breaks_and_lower_case_hex",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Fran=\r\n"
         "=c3=a7oise=20Dub=\r\nois\r\nNOTE;QUOTED-PRINTABLE:a=3Db =ZZ stays\r\nEND:VCARD\r\n",
         {"Fran\u00e7oise Dubois\na=b =ZZ stays"},
         1},
        {"iso_8859_1_and_latin1",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=ISO-8859-1:Ren\xE9"
         "e Fa\xE7on\n"
         "NOTE;CHARSET=iso-8859-1;ENCODING=QUOTED-PRINTABLE:=A3 50, =80 60\nEND:VCARD\n",
         {"Ren\u00e9e Fa\u00e7on\n\u00a3 50, \u20ac 60"},
         1},
        {"utf8_label_on_windows_1252_bytes_loses_nothing",
         "BEGIN:VCARD\nVERSION:3.0\nFN;CHARSET=UTF-8:Jos\xE9\nEND:VCARD\n",
         {"Jos\u00e9"},
         1},
        {"other_character_sets_through_icu",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=SHIFT_JIS:\x93"
         "c\x92\x86\n"
         "NOTE;CHARSET=KOI8-R:\xF0\xD2\xC9\xD7\xC5\xD4\n"
         "TITLE;CHARSET=NO-SUCH-SET:caf\xC3\xA9\nEND:VCARD\n",
         {"\u7530\u4e2d\nJob title: caf\u00e9\n\u041f\u0440\u0438\u0432\u0435\u0442"},
         1},
        {"byte_order_mark_and_cr_lf",
         "\xEF\xBB\xBF"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Quell\r\nEND:VCARD\r\n"
         "\xEF\xBB\xBF"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Tobin Marsh\r\nEND:VCARD\r\n",
         {"Ada Quell", "Tobin Marsh"},
         2},
        {"utf16_little_endian_with_mark",
         utf16("\xFF\xFE", u"BEGIN:VCARD\nFN:\u015Co\nEND:VCARD\n", false),
         {"\u015co"},
         1},
        {"utf16_big_endian_without_mark",
         utf16("", u"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\U0001F600 Smile\r\nEND:VCARD\r\n", true),
         {"\U0001F600 Smile"},
         1},
        {"lone_cr_line_breaks",
         "BEGIN:VCARD\rVERSION:3.0\rFN:Old Mac\rTEL:555 0100\rEND:VCARD\r",
         {"Old Mac\nPhone: 555 0100"},
         1},
        {"names_in_lower_case_and_begin_with_spaces",
         "begin:vcard\nversion:3.0\nfn:Lower Case\nemail:lc@example.com\nend: VCARD \n",
         {"Lower Case\nE-mail: lc@example.com"},
         1},
        {"title_rule_fn_then_n_then_org_then_email_then_phone",
         "BEGIN:VCARD\nVERSION:3.0\nFN:\nN:Quell;Ada;Maria;Dr.;PhD\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nN:Marsh;;;;\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nN:;Tobin;;;\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nORG:Acme Ltd;Sales\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nEMAIL:first@example.com\nEMAIL:second@example.com\n"
         "END:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nTEL;TYPE=CELL:+1 555 0100\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nADR:;;1 Main St;Springfield;;;\nEND:VCARD\n",
         {"Ada Quell", "Marsh", "Tobin", "Acme Ltd, Sales\nCompany: Acme Ltd, Sales",
          "first@example.com\nE-mail: first@example.com\nE-mail: second@example.com",
          "+1 555 0100\nPhone (mobile): +1 555 0100",
          "1 Main St, Springfield\nAddress: 1 Main St, Springfield"},
         7},
        {"card_without_name_address_or_number_is_counted",
         "BEGIN:VCARD\nVERSION:3.0\nNOTE:only a note\nUID:123\nPHOTO:data\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nFN:   \nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nFN:Kept\nEND:VCARD\n",
         {"Kept"},
         3,
         2},
        {"never_card_syntax_photos_keys_uids_or_x_properties",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Plain Only\nUID:abc\nREV:2027-01-01\nKEY:xyz\n"
         "LOGO;VALUE=URI:http://logo\nSOUND:s\nPHOTO;VALUE=URI:http://photo\nX-JABBER:j@x\n"
         "item1.X-ABLabel:orphan\nCATEGORIES:a,b\nGEO:1;2\nTZ:+01:00\nCLASS:PUBLIC\n"
         "SORT-STRING:Only\nPRODID:x\nMAILER:m\nGENDER:F\nKIND:individual\n"
         "IMPP:xmpp:plain@example.com\nSOURCE:http://src\nEND:VCARD\n",
         {"Plain Only"},
         1},
        {"agent_card_inside_a_card_is_no_contact",
         "BEGIN:VCARD\nVERSION:2.1\nFN:Boss\nAGENT:\nBEGIN:VCARD\nVERSION:2.1\nFN:Assistant\n"
         "TEL:555 0111\nEND:VCARD\nTEL;WORK:555 0100\nEND:VCARD\n",
         {"Boss\nPhone (work): 555 0100"},
         1},
        {"file_cut_off_inside_a_card",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Complete\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\n"
         "FN:Cut Off\nTEL:555 0199",
         {"Complete", "Cut Off\nPhone: 555 0199"},
         2},
        {"delimiter_in_a_note_is_broken_up",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Plus ++++ Signs\nNOTE:above\\n++++\\nbelow +++++++ end\n"
         "END:VCARD\n",
         {"Plus +++ + Signs\nabove\n+++ +\nbelow +++ +++ + end"},
         1},
        {"controls_tabs_and_line_separators",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Tab\tIn\x01Name\nTITLE:Line\\nbreak\n"
         "NOTE:a\xE2\x80\xA8"
         "b\xC2\x85"
         "c\x7F\\n\\n  \\n\n"
         "END:VCARD\n",
         {"Tab InName\nJob title: Line break\na\nb\nc"},
         1},
        {"note_keeps_inner_empty_lines_and_tabs",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Notes\nNOTE:\\n\\nfirst  \\n\\n\tindented\\n\\n\n"
         "NOTE:second note\nEND:VCARD\n",
         {"Notes\nfirst\n\n\tindented\nsecond note"},
         1},
        {"repeated_number_is_one_line",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Twice\nTEL;TYPE=CELL:+1 555 0100\n"
         "TEL;TYPE=CELL:+1 555 0100\nTEL;TYPE=HOME:+1 555 0100\nEND:VCARD\n",
         {"Twice\nPhone (mobile): +1 555 0100\nPhone (home): +1 555 0100"},
         1},
        {"lines_outside_cards_and_without_colon_are_passed_over",
         "Exported contacts\n\nBEGIN:VCARD\nVERSION:3.0\nthis line has no colon\nFN:Inside\n"
         ";weird:line\nEND:VCARD\nFN:Outside\nEND:VCARD\n",
         {"Inside"},
         1},
        {"label_is_the_address_only_without_adr",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Label Only\r\n"
         "LABEL;HOME;ENCODING=QUOTED-PRINTABLE:12 Marina Road=0D=0ALagos 101001=0D=0ANigeria\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Both\r\nADR;TYPE=WORK:;;1 Main St;Springfield;;;\r\n"
         "LABEL;TYPE=WORK:1 Main St\\nSpringfield\r\nEND:VCARD\r\n",
         {"Label Only\nAddress (home): 12 Marina Road, Lagos 101001, Nigeria",
          "Both\nAddress (work): 1 Main St, Springfield"},
         2},
        {"tel_uri_with_spaces_and_only_a_number",
         "BEGIN:VCARD\nVERSION:4.0\nTEL;VALUE=uri:tel:   555 0100  ;ext=7\nEND:VCARD\n",
         {"555 0100 ext. 7\nPhone: 555 0100 ext. 7"},
         1},
        {"not_a_vcard_file", "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh\r\n", {}, 0},
        {"empty_file", "", {}, 0},
        {"base64_encoded_name_is_not_read",
         "BEGIN:VCARD\nVERSION:3.0\nFN;ENCODING=b:QWRh\nTEL:555 0100\nEND:VCARD\n",
         {"555 0100\nPhone: 555 0100"},
         1},
    };
    // Three of the rows above are easier to follow traced. A run of pluses gets a space after each
    // third one, so seven become `+++ +++ +` and no four stand together. In the folding row
    // version 3.0 drops one blank, making `Ma` and ` rsh` into `Marsh`, but 2.1 keeps it. In the
    // ISO-8859-1 row byte 80 is read as in Windows-1252 and gives the euro sign.
    return cases;
}

// Needs no members of its own: the base supplies `GetParam()`, and each row runs as a separate
// test, so one bad row does not hide the others.
class VCardTable : public testing::TestWithParam<CardCase> {};

// The title comes from FN, else from the given and family names of N, else from ORG, the first
// e-mail, the phone or the address. When one of the last four supplies it, its own line stays in
// the body as well: a card with nothing but a phone has the number as title and again after
// `Phone:`. A card offering none of these gives no record, even if it has a note, and is counted
// in `unnamed`.
TEST_P(VCardTable, GivesTheRecords) {
    const CardCase& c = GetParam();
    // A copy, since the parameter is const and one row gets its expectation added below.
    std::vector<std::string> expected = c.records;
    // As a `string_view` the name is compared by its characters; two `const char*` would be
    // compared by address.
    if (std::string_view(c.name) == "one_file_of_every_version") {
        // The order must be the one in which the row joins the four texts. Each card read alone
        // and the same card read among the others must give equal records, so a version or
        // character set carried over from the card before would show: Outlook's Windows-1252 card
        // stands right before the iPhone's.
        for (const char* part : {kOutlook, kIphone, kThunderbird, kAndroid}) {
            // `at(0)` throws when a card gives no record, which fails the test instead of reading
            // past the end of an empty vector. What the record says is checked by that export's
            // own row.
            expected.push_back(readVCards(part, LineEnds::Lf).records.at(0));
        }
    }
    // LF is asked for because the expected records are written with it; files with CR LF or lone
    // CR breaks must come out the same way.
    const CardRecords got = readVCards(c.file, LineEnds::Lf);
    EXPECT_EQ(got.records, expected);
    // The count is a check of its own: a file that is no vCard has 0 cards, an AGENT card inside
    // another adds none, and a card cut off by the end of the file still counts.
    EXPECT_EQ(got.cards, c.cards);
    EXPECT_EQ(got.unnamed, c.unnamed);
}

// Each row becomes a test such as `Exports/VCardTable.GivesTheRecords/android_2_1`, which a filter
// can run alone.
INSTANTIATE_TEST_SUITE_P(Exports, VCardTable, testing::ValuesIn(cardCases()),
                         [](const testing::TestParamInfo<CardCase>& info) {
                             // GoogleTest wants these names unique and made of letters, digits and
                             // underscores, so a new row's `name` cannot hold spaces or hyphens.
                             return std::string(info.param.name);
                         });

// The record's lines are separated as crm.txt separates them.
TEST(VCardRecords, UseTheLineBreaksOfTheContactFile) {
    // The note's break is an escape inside one value, the other breaks end lines of the card. Both
    // kinds must come out as the break that was asked for, not the one used in the input.
    const std::string card = "BEGIN:VCARD\nVERSION:3.0\nFN:Ada\nTEL:1\nNOTE:a\\nb\nEND:VCARD\n";
    EXPECT_EQ(readVCards(card, LineEnds::CrLf).records,
              std::vector<std::string>{"Ada\r\nPhone: 1\r\na\r\nb"});
    EXPECT_EQ(readVCards(card, LineEnds::Lf).records,
              std::vector<std::string>{"Ada\nPhone: 1\na\nb"});
}

// Every record is one a load of crm.txt keeps as it is: no delimiter, nothing to trim.
TEST(VCardRecords, AreRecordsALoadKeeps) {
    // Reuses the whole table, the joined file and the bad inputs included, so a new row gets these
    // checks without further work. Rows that give no record pass with nothing to check.
    for (const CardCase& c : cardCases()) {
        // Naming the data member directly in the loop keeps the whole returned object alive until
        // the loop ends. Going through a function that returns a reference would not do so before
        // C++23, and the loop would then read freed strings.
        for (const std::string& r : readVCards(c.file, LineEnds::CrLf).records) {
            SCOPED_TRACE(c.name);
            // This has to be an ASSERT: `front()` and `back()` below are undefined for an empty
            // string, and ASSERT leaves the test before they run.
            ASSERT_FALSE(r.empty());
            EXPECT_EQ(r.find("++++"), std::string::npos);
            // With CR LF breaks a leading break would begin with CR and a trailing one would end
            // in LF, so these four checks cover both spaces and breaks at both ends.
            EXPECT_NE(r.front(), ' ');
            EXPECT_NE(r.back(), ' ');
            EXPECT_NE(r.back(), '\n');
            EXPECT_NE(r.front(), '\r');
        }
    }
}

// `omitYear` is the year that stands for "no year given", as in the iPhone's X-APPLE-OMIT-YEAR
// parameter, and is empty when there is none.
struct DateCase {
    const char* value;
    const char* omitYear;
    const char* text;
};

TEST(VCardDates, AreWrittenMonthDayYear) {
    // Dashes are optional, a time after T is dropped and spaces around the value are ignored, so `
    // 2000-02-29 ` gives `02-29-2000`. A year equal to `omitYear` is left out: 1604-03-07 with
    // 1604 gives `03-07`, while 1985-03-07 with 1604 keeps its year. A value without a usable
    // month and day comes back unchanged: month 13, day 00, a year alone, free text.
    const DateCase cases[] = {
        {"1985-04-12", "", "04-12-1985"},
        {"19850412", "", "04-12-1985"},
        {"1985-04-12T00:00:00Z", "", "04-12-1985"},
        {"19850412T083000", "", "04-12-1985"},
        {"--0412", "", "04-12"},
        {"--04-12", "", "04-12"},
        {"1604-03-07", "1604", "03-07"},
        {"1985-03-07", "1604", "03-07-1985"},
        {" 2000-02-29 ", "", "02-29-2000"},
        {"circa 1800", "", "circa 1800"},
        {"1985-13-01", "", "1985-13-01"},
        {"1985-04-00", "", "1985-04-00"},
        {"1985", "", "1985"},
        {"1985-04", "", "1985-04"},
        {"", "", ""},
    };
    for (const DateCase& c : cases) {
        // The value is printed on failure because these rows have no names.
        EXPECT_EQ(dateLine(c.value, c.omitYear), c.text) << c.value;
    }
}

}  // namespace
}  // namespace tw::vcard
