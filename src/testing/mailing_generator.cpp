/*
 * Builds the files of a test mailing: the data source from a seed, and the fixed letter template,
 * footer and settings around it. One Random runs through all records; letterRecord or labelRecord
 * draws a record's fields from the word lists, and writeRecord passes them as marked lines to a
 * Sink. The Sink fills a string in mailingDataSource and an open file in writeMailingInstallation,
 * so both get their data from the same code. The names in the header record, the order in which
 * the record functions push fields and the "@" names in the letter template have to agree.
 */
#include "testing/mailing_generator.h"

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/host_fs.h"

namespace qor::testing {
namespace {

// splitmix64: the same numbers on every platform and standard library, unlike <random>'s
// distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    // The state only moves on by a fixed step, and the lines below mix a copy of it. A result
    // therefore depends on nothing but the seed and the number of calls made before.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1.
  long below(long n) { return static_cast<long>(next() % static_cast<uint64_t>(n)); }
  // True for p of the 100 values 0 to 99, so p = 0 is never true and p = 100 always is. One number
  // is used up in either case.
  bool percent(long p) { return below(100) < p; }
  template <size_t N>
  const char* pick(const char* const (&list)[N]) {
    // N comes from the type of the array, so a list can grow without a count to update. The places
    // in a list are about equally likely, and a value gets more weight by being repeated.
    return list[below(static_cast<long>(N))];
  }

 private:
  uint64_t state_;
};

// Code page 850 bytes are written as escapes; a letter a-f right after an escape is split off.
const char* const kFirstNames[] = {"Jordi",
                                   "Montserrat",
                                   "N\xa3ria",
                                   "\xb7ngel",
                                   "Merc\x8a",
                                   "Joan",
                                   "Pere",
                                   "Marta",
                                   "I\xa4"
                                   "aki",
                                   "Jos\x82",
                                   "Mar\xa1"
                                   "a",
                                   "Xos\x82",
                                   "Ux\xa1"
                                   "a",
                                   "Bego\xa4"
                                   "a",
                                   "Aina",
                                   "Oriol",
                                   "Laia",
                                   "Francesc",
                                   "Dolors",
                                   "Ramon",
                                   "Ll\xa3\x8bsa",
                                   "Ferran",
                                   "Roc\xa1o",
                                   "\x90"
                                   "tienne",
                                   "Pau"};
const char* const kSurnames[] = {"Puig",
                                 "Vidal",
                                 "Ferrer",
                                 "Mart\xa1",
                                 "Soler",
                                 "Font",
                                 "Casals",
                                 "Pujol",
                                 "Rovira",
                                 "Sala",
                                 "Casta\xa4o",
                                 "Mu\xa4oz",
                                 "Pe\xa4"
                                 "a",
                                 "Garc\xa1"
                                 "a",
                                 "Fern\xa0ndez",
                                 "Otero",
                                 "Iglesias",
                                 "Bov\x82",
                                 "G\x81"
                                 "ell",
                                 "Comellas",
                                 "Sim\xa2",
                                 "Escol\xa0",
                                 "Roig",
                                 "Aixal\x85",
                                 "Riera",
                                 "Bosch"};
const char* const kTitles[] = {"Sr.", "Sra.", "Sr.", "Sra.", "Dr.", "Dra.", "Sr./Sra."};
const char* const kStreets[] = {"C. Major",
                                "Av. Diagonal",
                                "Pl. de la Vila",
                                "Rambla de Catalunya",
                                "C. de Sant Antoni",
                                "Pg. de Gr\x85"
                                "cia",
                                "R\xa3"
                                "a do Vilar",
                                "Calle de Alcal\xa0",
                                "C. de l'Esgl\x82sia",
                                "Av. de la Pau",
                                "Travessera de Gr\x85"
                                "cia",
                                "C. de Pere IV",
                                "Cam\xa1 Ral",
                                "C. del Carme"};
// Two of the eight entries are empty, so about a quarter of the addresses have no floor.
const char* const kFloors[] = {"", "", "1r 1a", "2n 2a", "3r", "Baixos", "\xb7tic", "Entl. 2a"};
struct Town {
  const char* postcode;
  const char* name;
  const char* province;
};
const Town kTowns[] = {
    {"08001", "Barcelona", "Barcelona"},
    {"17001", "Girona", "Girona"},
    {"25001", "Lleida", "Lleida"},
    {"43001", "Tarragona", "Tarragona"},
    {"08500", "Vic", "Barcelona"},
    {"25530", "Vielha e Mijaran", "Lleida"},
    {"15701", "Santiago de Compostela",
     "A Coru\xa4"
     "a"},
    {"28001", "Madrid", "Madrid"},
    {"46001", "Val\x8ancia", "Val\x8ancia"},
    {"07001", "Palma", "Illes Balears"},
    {"36201", "Vigo", "Pontevedra"},
    {"17300", "Blanes", "Girona"},
    {"08720", "Vilafranca del Pened\x8as", "Barcelona"},
    {"43500", "Tortosa", "Tarragona"},
};
// Five CAT, three SPA, one GLG and one OCI make shares of about 50, 30, 10 and 10 percent. The
// letter template has sections for CAT and SPA only.
const char* const kLanguages[] = {"CAT", "CAT", "CAT", "CAT", "CAT",
                                  "SPA", "SPA", "SPA", "GLG", "OCI"};
const char* const kMailHosts[] = {"exemple.cat", "correu.cat", "ejemplo.es", "mail.example.org"};
const char* const kConcepts[] = {"Quota de manteniment",   "Servei d'assessorament fiscal",
                                 "Lloguer del local",      "Rebut de la comunitat",
                                 "Honoraris de gesti\xa2", "Subscripci\xa2 anual"};
const char* const kNotes[] = {"Pendent de la conformitat del client.",
                              "Li recordem que la domiciliaci\xa2 banc\x85ria es renova cada any.",
                              "Import revisat segons el conveni vigent.",
                              "Inclou el rec\x85rrec per pagament fora de termini.",
                              "Sense observacions.",
                              "Vegeu el detall a la factura adjunta."};

// A name as a mail address spells it: small letters without accents, digits, nothing else.
std::string mailPart(std::string_view s) {
  std::string out;
  for (char ch : s) {
    // Where char is signed, the accented bytes are negative, and without this cast the test
    // against 128 would never hold.
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += ch;
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 32);
    } else if (c >= 128) {
      // à á À è é É í ï ò ó ú ü ç ñ, as a mail address spells them.
      static const std::string_view kAccented =
          "\x85\xa0\xb7\x8a\x82\x90\xa1\x8b\x95\xa2\xa3\x81\x87\xa4";
      static const std::string_view kPlainLetters = "aaaeeeiioouucn";
      // The two lists pair up by position and must stay equally long, now 14 each. In "N\xa3ria"
      // the byte \xa3 is found at index 10, where the plain list has "u", which gives "nuria". A
      // high byte that is not in the list is dropped, as are blanks and punctuation, which match
      // no branch.
      size_t k = kAccented.find(ch);
      if (k != std::string_view::npos) out += kPlainLetters[k];
    }
  }
  return out;
}

using Sink = std::function<void(std::string_view)>;

// One field: every line but its last with "-", the last with "+", or "*" for the record's last.
void writeField(const Sink& out, const std::vector<std::string>& lines, bool lastOfRecord) {
  // The field {"a", "b"} in the middle of a record comes out as the lines "-a" and "+b". An empty
  // vector would write no line at all and so shift the fields after it; an empty field has to be
  // passed as one empty string.
  for (size_t i = 0; i < lines.size(); ++i) {
    bool last = i + 1 == lines.size();
    out(last ? (lastOfRecord ? "*" : "+") : "-");
    out(lines[i]);
    out("\r\n");
  }
}

void writeRecord(const Sink& out, const std::vector<std::vector<std::string>>& fields) {
  // The fields {"A"} and {"B", "C"} give the lines "+A", "-B" and "*C". The "*" is the only mark
  // between one record and the next, so it must come exactly once per record.
  for (size_t i = 0; i < fields.size(); ++i) writeField(out, fields[i], i + 1 == fields.size());
}

// The names of the letter header, in the order in which letterRecord pushes its 17 fields. Values
// are matched to names by position alone, so a name added, dropped or moved here needs the same
// change there. The letter template uses these names after "@" or "#".
const char* const kLetterFields[] = {
    "DES0",    "DES1",      "DESMAIL", "DESLANG",  "TRACTAMENT",  "NOM",
    "COGNOMS", "ADRECA",    "CP",      "POBLACIO", "PROVINCIA",   "REFERENCIA",
    "IMPORT",  "VENCIMENT", "TELEFON", "CONTACTE", "OBSERVACIONS"};
// These pair up in the same way with the six fields that labelRecord pushes.
const char* const kLabelFields[] = {"DES0", "DES1", "DES2", "DES3", "DES4", "NIF"};

std::string amount(Random& r) {
  // Gives 1500 to 251499 cents, that is "15,00" to "2.514,99", so one thousands dot is enough. For
  // 123504 cents, euros is 1235, which becomes "1.235", and the remaining 4 is padded to "04",
  // giving "1.235,04".
  long cents = 1500 + r.below(250000);
  long euros = cents / 100;
  std::string whole = std::to_string(euros);
  if (euros >= 1000) whole.insert(whole.size() - 3, ".");
  std::string c = std::to_string(cents % 100);
  if (c.size() < 2) c = "0" + c;
  return whole + "," + c;
}

// Turns 7 into "07" and leaves 12 as it is. It is meant for days and months, so n is not expected
// to be negative.
std::string twoDigits(long n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string documentReference(Random& r, long number, const std::string& surname) {
  // Out of ten values, six choose the F form, two the surname, one the E form and one the A form.
  // Number 12345 gives "F2024.12345", "E20242345" or "A2024.345". The E numbers start over after
  // 10000 records and the A numbers after 1000, and surnames repeat too, so this reference does
  // not identify a record.
  long kind = r.below(10);
  if (kind < 6) return "F2024." + std::to_string(number);
  if (kind < 8) return "N" + surname;
  if (kind < 9) return "E" + std::to_string(20240000 + number % 10000);
  return "A2024." + std::to_string(number % 1000);
}

void letterRecord(const Sink& out, Random& r, long number) {
  const std::string first = r.pick(kFirstNames);
  const std::string surname = std::string(r.pick(kSurnames)) +
                              (r.percent(60) ? std::string(" i ") + r.pick(kSurnames) : "");
  const Town& town = kTowns[r.below(static_cast<long>(std::size(kTowns)))];
  // Unlike the document reference in DES0, this one differs for each record of a run. It goes into
  // DES1 as part of the subject and into REFERENCIA by itself.
  const std::string reference = "F2024." + std::to_string(number);
  std::vector<std::vector<std::string>> f;
  f.push_back({documentReference(r, number, surname)});
  f.push_back({"Factura " + reference + " - " + r.pick(kConcepts)});
  // About 30 percent of the recipients get an empty address. The surname part stops at the first
  // blank, so "Vidal i Puig" gives "vidal"; without a blank, find returns npos and substr takes
  // the whole surname.
  f.push_back({r.percent(70)
                   ? mailPart(first) + "." + mailPart(surname.substr(0, surname.find(' '))) + "@" +
                         r.pick(kMailHosts)
                   : ""});
  f.push_back({r.pick(kLanguages)});
  f.push_back({r.pick(kTitles)});
  f.push_back({first});
  f.push_back({surname});
  std::string street = std::string(r.pick(kStreets)) + ", " + std::to_string(1 + r.below(240));
  std::string floor = r.pick(kFloors);
  // The percentage is drawn only when there is a floor, so records differ in how many numbers they
  // use up. A draw added or removed anywhere in this function changes the data that follows for
  // the same seed.
  if (!floor.empty() && r.percent(30)) {
    f.push_back(
        {street, "Escala " + std::string(1, static_cast<char>('A' + r.below(3))) + ", " + floor});
  } else {
    f.push_back({floor.empty() ? street : street + ", " + floor});
  }
  f.push_back({town.postcode});
  f.push_back({town.name});
  f.push_back({town.province});
  f.push_back({reference});
  f.push_back({amount(r)});
  // Days stop at 28 so that the date exists in every month, February included.
  f.push_back({twoDigits(1 + r.below(28)) + "/" + twoDigits(1 + r.below(12)) + "/2025"});
  // The drawn part runs from 30000000 to 99999998, so eight digits follow the 9 each time.
  f.push_back({"9" + std::to_string(30000000 + r.below(69999999))});
  f.push_back({std::string(r.pick(kFirstNames)) + " " + r.pick(kSurnames)});
  // About 5 percent of the notes are empty, 80 percent are a single line and 15 percent have two
  // or three lines, which gives the data source fields with "-" lines. Those lines are drawn one
  // by one, so the same note can come twice in a field.
  long notes = r.below(100);
  if (notes < 5) {
    f.push_back({""});
  } else if (notes < 85) {
    f.push_back({r.pick(kNotes)});
  } else {
    std::vector<std::string> lines;
    long n = 2 + r.below(2);
    for (long i = 0; i < n; ++i) lines.push_back(r.pick(kNotes));
    f.push_back(lines);
  }
  writeRecord(out, f);
}

void labelRecord(const Sink& out, Random& r, long number) {
  const Town& town = kTowns[r.below(static_cast<long>(std::size(kTowns)))];
  std::vector<std::vector<std::string>> f;
  f.push_back({std::string(r.pick(kTitles)) + " " + r.pick(kFirstNames) + " " + r.pick(kSurnames) +
               " " + r.pick(kSurnames)});
  std::string street = std::string(r.pick(kStreets)) + ", " + std::to_string(1 + r.below(240));
  std::string floor = r.pick(kFloors);
  // A floor gets a line of its own in about a tenth of the cases here, against three tenths in the
  // letters.
  if (!floor.empty() && r.percent(10)) {
    f.push_back({street, floor});
  } else {
    f.push_back({floor.empty() ? street : street + ", " + floor});
  }
  f.push_back({std::string(town.postcode) + " " + town.name});
  f.push_back({town.province});
  // Records count from 1, so the first reference is "Ref. 100001". About a fifth of the labels
  // have an empty one, which still takes up its place in the record.
  f.push_back({r.percent(20) ? "" : "Ref. " + std::to_string(100000 + number)});
  // The number has eight digits, from 10000000 to 99999998. The letter is drawn by itself and is
  // not worked out from them.
  f.push_back(
      {std::to_string(10000000 + r.below(89999999)) + static_cast<char>('A' + r.below(26))});
  writeRecord(out, f);
}

void generateDataSource(const Sink& out, MailingKind kind, long records, uint64_t seed) {
  std::vector<std::vector<std::string>> header;
  if (kind == MailingKind::kLetters) {
    for (const char* name : kLetterFields) header.push_back({name});
  } else {
    for (const char* name : kLabelFields) header.push_back({name});
  }
  // The header is a record like those after it, with one line for each name: for labels it runs
  // from "+DES0" to "*NIF".
  writeRecord(out, header);
  // One generator serves all records in turn, so with the same seed and kind a shorter run equals
  // the beginning of a longer one. When records is zero or less, only the header is written.
  Random r(seed);
  for (long i = 1; i <= records; ++i) {
    if (kind == MailingKind::kLetters) {
      letterRecord(out, r, i);
    } else {
      labelRecord(out, r, i);
    }
  }
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  // The last line gets its CR LF as well, so the texts made here end with a complete line.
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

const std::string kDirective = "\x7f";
const std::string kPlain = "\x01";  // selects format entry 0
const std::string kBody = "\x02";   // entry 1: the justified body
const std::string kRight = "\x03";  // entry 2: right-aligned lines
// Stands both before and after the text it marks, as around @DES1 in letterBody. The italic mark
// in the closing lines and the \x11 inside the body texts are paired in the same way.
const std::string kBold = "\x10";
const std::string kUnderline = "\x11";
const std::string kItalic = "\x12";

// The language-bound phrases of one section of the letter.
struct LetterWords {
  // Written after the directive "I" at the start of each section in this language; these are codes
  // that kLanguages also uses for DESLANG.
  const char* code;
  const char* subject;
  const char* reference;
  const char* dear;
  const char* body[7];  // the paragraphs; "@OBSERVACIONS" goes after the third
  const char* notes;
  const char* closing;
};

// Adjacent literals join into one string, so only a comma ends a paragraph. There have to be seven
// paragraphs: one too few would leave a null pointer in body, which letterBody would then add to a
// string.
const LetterWords kCatalan = {
    "CAT",
    "Assumpte: ",
    "Refer\x8ancia: @REFERENCIA          Document: #DES0",
    "Benvolgut/da @TRACTAMENT @COGNOMS,",
    {"Ens adrecem a vost\x82 en relaci\xa2 amb el document de refer\x8ancia @REFERENCIA, em\x8as a "
     "nom de @NOM @COGNOMS, per un import total de @IMPORT euros, amb venciment el dia "
     "@VENCIMENT. Li preguem que en comprovi les dades i, si s'escau, ens comuniqui qualsevol "
     "discrep\x85ncia abans d'aquesta data.",
     "Tal com s'estableix a les condicions generals del servei, el pagament es pot fer per "
     "transfer\x8ancia banc\x85ria, per domiciliaci\xa2 o directament a les nostres oficines de "
     "@POBLACIO, en horari de dilluns a divendres de nou a dues.",
     "Si ja ha fet efectiu el pagament, no cal que tingui en compte aquesta carta. En cas "
     "contrari, li recordem que el retard pot comportar els rec\x85rrecs que preveu el contracte "
     "signat en el seu moment.",
     "Per a qualsevol aclariment pot adre\x87"
     "ar-se a @CONTACTE, al tel\x82"
     "fon @TELEFON, o "
     "b\x82 escriure'ns a l'adre\x87"
     "a que consta a la cap\x87"
     "alera. Les comunicacions per "
     "correu electr\xa2nic s'envien a @DESMAIL.",
     "Aprofitem l'avinentesa per informar-lo que, d'acord amb la normativa vigent de protecci\xa2 "
     "de dades, les seves dades personals formen part d'un fitxer la finalitat del qual \x82s la "
     "gesti\xa2 administrativa i comptable de la relaci\xa2 que ens uneix. Pot exercir els drets "
     "d'acc\x82s, rectificaci\xa2, cancel\xfalaci\xa2 i oposici\xa2 adre\x87"
     "ant-se per escrit a "
     "la nostra seu social.",
     "Tamb\x82 li comuniquem que, a partir del proper exercici, les factures es podran consultar "
     "a l'\x85rea privada del nostre web amb el codi \x11@REFERENCIA\x11, sense cap cost afegit.",
     "Restem a la seva disposici\xa2 i el saludem ben cordialment."},
    "Observacions: @OBSERVACIONS",
    "@POBLACIO, @FEC4"};

// Has the same layout as kCatalan, paragraph by paragraph. The closing line uses @FECHA where the
// Catalan one uses @FEC4, so the two are not plain translations of each other.
const LetterWords kSpanish = {
    "SPA",
    "Asunto: ",
    "Referencia: @REFERENCIA          Documento: #DES0",
    "Estimado/a @TRACTAMENT @COGNOMS:",
    {"Nos dirigimos a usted en relaci\xa2n con el documento de referencia @REFERENCIA, emitido a "
     "nombre de @NOM @COGNOMS, por un importe total de @IMPORT euros, con vencimiento el d\xa1"
     "a "
     "@VENCIMENT. Le rogamos que compruebe sus datos y, si procede, nos comunique cualquier "
     "discrepancia antes de esa fecha.",
     "Tal como establecen las condiciones generales del servicio, el pago puede efectuarse por "
     "transferencia bancaria, por domiciliaci\xa2n o directamente en nuestras oficinas de "
     "@POBLACIO, de lunes a viernes de nueve a dos.",
     "Si ya ha efectuado el pago, no tenga en cuenta esta carta. En caso contrario, le recordamos "
     "que el retraso puede comportar los recargos previstos en el contrato firmado en su d\xa1"
     "a.",
     "Para cualquier aclaraci\xa2n puede dirigirse a @CONTACTE, en el tel\x82"
     "fono @TELEFON, o "
     "bien escribirnos a la direcci\xa2n que figura en el membrete. Las comunicaciones por correo "
     "electr\xa2nico se env\xa1"
     "an a @DESMAIL.",
     "Aprovechamos la ocasi\xa2n para informarle de que, de acuerdo con la normativa vigente de "
     "protecci\xa2n de datos, sus datos personales forman parte de un fichero cuya finalidad es la "
     "gesti\xa2n administrativa y contable de la relaci\xa2n que nos une. Puede ejercer los "
     "derechos de acceso, rectificaci\xa2n, cancelaci\xa2n y oposici\xa2n dirigi\x82ndose por "
     "escrito a nuestro domicilio social.",
     "Tambi\x82n le comunicamos que, a partir del pr\xa2ximo ejercicio, las facturas podr\xa0n "
     "consultarse en el \xa0rea privada de nuestra web con el c\xa2"
     "digo \x11@REFERENCIA\x11, sin "
     "ning\xa3n coste a\xa4"
     "adido.",
     "Quedamos a su disposici\xa2n y le saludamos muy cordialmente."},
    "Observaciones: @OBSERVACIONS",
    "@POBLACIO, @FECHA"};

// The head of a letter, before the move to the subject line.
std::vector<std::string> letterHead(const LetterWords& w) {
  // The date line selects the right-aligned entry, and the otherwise blank kPlain line selects
  // entry 0 again ahead of the address.
  return {kDirective + "I" + w.code,
          kRight + "@POBLACIO, @FECHA",
          kPlain,
          "          @TRACTAMENT @NOM @COGNOMS",
          "          @ADRECA",
          "          @CP @POBLACIO",
          "          (@PROVINCIA)"};
}

std::vector<std::string> letterBody(const LetterWords& w) {
  // The section is opened again here because the heads of both languages and the move to the
  // subject line come between, so a body cannot count on the language of the text before it.
  std::vector<std::string> lines = {kDirective + "I" + w.code,
                                    kPlain + w.subject + kBold + "@DES1" + kBold,
                                    w.reference,
                                    "",
                                    w.dear,
                                    ""};
  for (int i = 0; i < 7; ++i) {
    // Only the first paragraph selects the justified entry. The bound of 7 is the size of
    // LetterWords::body and has to change together with it.
    lines.push_back((i == 0 ? kBody : "") + w.body[i]);
    lines.push_back("");
    if (i == 2) {
      lines.push_back(w.notes);
      lines.push_back("");
    }
  }
  return lines;
}

}  // namespace

std::map<std::string, std::string> MailingInstallation::environment() const {
  // Takes the path by value, so the members keep their host form. A workFolder of "/tmp/m/work/"
  // comes out as "\tmp\m\work\", with the separator at its end kept.
  auto system = [](std::string path) {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  };
  return {{"QORTMP", system(workFolder)},
          {"QORROOT", system(rootFolder)},
          {"QOREXE", system(programsFolder)}};
}

std::string mailingDataSource(MailingKind kind, long records, uint64_t seed) {
  std::string bytes;
  // The sink holds a reference to bytes, which is sound because generateDataSource calls it only
  // before returning. The whole data source is built in memory here, so its size grows with
  // records.
  generateDataSource([&bytes](std::string_view s) { bytes.append(s); }, kind, records, seed);
  return bytes;
}

std::string mailingLetterTemplate() {
  // The heads of both languages, then the move to line 20, which every letter takes, then the
  // bodies, then the signature, which has sections of its own.
  std::vector<std::string> lines = {
      kDirective + "P66",
      kDirective + "S3",
      kDirective + "LGestoria Vidal i Puig, S.L. - Dept. d'administraci\xa2",
      kDirective + "1080  5A",
      kDirective + "5090  0D",
  };
  for (const LetterWords* w : {&kCatalan, &kSpanish}) {
    for (const std::string& line : letterHead(*w)) lines.push_back(line);
  }
  lines.push_back("@.20");
  for (const LetterWords* w : {&kCatalan, &kSpanish}) {
    for (const std::string& line : letterBody(*w)) lines.push_back(line);
  }
  lines.push_back("@+PEU, signatura del departament");
  // The text of PEU ends inside its SPA section, so each closing line names its language again.
  for (const LetterWords* w : {&kCatalan, &kSpanish}) {
    lines.push_back(kDirective + "I" + w->code);
    lines.push_back(kRight + kItalic + w->closing + kItalic);
  }
  return joinLines(lines);
}

std::string mailingFooterTemplate() {
  // MEM1 to MEM4 are names that writeMailingInstallation defines under [Capcalera] in Tumo.ini.
  // The two sections differ only in their language code and greeting; a line added to one belongs
  // in the other too.
  return joinLines({kDirective + "ICAT", "", kRight + "Atentament,", "", "", kRight + "@MEM1",
                    kRight + "@MEM2", kRight + "@MEM3 - @MEM4", kDirective + "ISPA", "",
                    kRight + "Atentamente,", "", "", kRight + "@MEM1", kRight + "@MEM2",
                    kRight + "@MEM3 - @MEM4"});
}

MailingInstallation writeMailingInstallation(const std::string& folder, MailingKind kind,
                                             long records, uint64_t seed) {
  MailingInstallation inst;
  inst.folder = folder;
  // The paths are joined by plain concatenation. If folder were "/tmp/m" without its final "/",
  // this would name "/tmp/mwork/", beside the folder instead of inside it.
  inst.workFolder = folder + "work/";
  inst.rootFolder = folder + "root/";
  inst.programsFolder = folder + "exe/";
  inst.dataSource =
      folder + "data/" + (kind == MailingKind::kLetters ? "cartes.txt" : "etiquetes.txt");
  // The folders are made before the first file is written. TEXTOS brings the root folder along,
  // since create_directories makes missing parents, and folders that exist already are no error.
  for (const std::string& dir :
       {inst.workFolder, inst.rootFolder + "TEXTOS/", inst.programsFolder, folder + "data/"}) {
    std::filesystem::create_directories(dir);
  }
  auto write = [](const std::string& path, std::string_view bytes) {
    OutputFile file;
    file.create(path);
    file.write(bytes);
    file.close();
  };
  // The settings need the path of the data source in the system's form. With the folder "/tmp/m/",
  // QORTMP is "\tmp\m\work\"; its last five characters give way to "data\", and the name added
  // below makes "\tmp\m\data\cartes.txt". This has to stay the same file as inst.dataSource, so a
  // changed folder or file name above must be changed here too.
  std::string merge = inst.environment().at("QORTMP");
  merge.replace(merge.size() - std::string("work\\").size(), std::string::npos, "data\\");
  merge += kind == MailingKind::kLetters ? "cartes.txt" : "etiquetes.txt";
  // Circular names the template stored below as TEXTOS/CARTA.txt, without folder or extension.
  // Apart from Merge, which holds the path, these settings depend on kind alone, not on the seed
  // or the number of records.
  write(inst.workFolder + "QorMerge.ini",
        joinLines({"; Opcions de la fusi\xa2 de correspond\x8ancia", "[MailMerge]",
                   std::string("Opcio=") + (kind == MailingKind::kLetters ? "C" : "E"),
                   "DatExp=20241015", "Circular=CARTA", "MaxCop=1", "PriEti=1", "MarSup=2",
                   "MarEsq=3", "PagFil=8", "PagCol=3", "EtiLin=6", "EtiCar=30", "Merge=" + merge}));
  write(inst.workFolder + "TumoTerm.ini", joinLines({"[Sistema]", "Sortida=LPT1", "Idioma=CAT"}));
  write(inst.rootFolder + "Tumo.ini",
        joinLines({"[Usuari]", "Idioma=CAT", "DatCaracter=/", "DatOrdre=DMA", "", "[Capcalera]",
                   "MEM1=Gestoria Vidal i Puig, S.L.", "MEM2=C. de la Diputaci\xa2, 114",
                   "MEM3=08015 Barcelona", "MEM4=Tel. 934 000 000",
                   "MEM5=administracio@vidalpuig.example", "MEM6=NIF B-08000000",
                   "MEM7=Inscrita al Registre Mercantil de Barcelona", "MEM8="}));
  // The letter texts are written for labels as well, so both kinds get the same files under the
  // root folder.
  write(inst.rootFolder + "TEXTOS/CARTA.txt", mailingLetterTemplate());
  write(inst.rootFolder + "TEXTOS/PEU.txt", mailingFooterTemplate());
  // This script has bare LF line ends, unlike the texts around it: a CR after "/bin/sh" would be
  // taken as part of the interpreter's name.
  write(inst.programsFolder + "QORPRINT", "#!/bin/sh\nexit 0\n");
  // The script can be started as a program only with its execute bits set.
  setHostFileMode(inst.programsFolder + "QORPRINT", 0755);

  OutputFile data;
  data.create(inst.dataSource);
  // The records go to the file piece by piece as they are made, instead of through
  // mailingDataSource, so a large run need not be held in one string.
  generateDataSource([&data](std::string_view s) { data.write(s); }, kind, records, seed);
  data.close();
  // The result holds paths only and does not own the files; they stay in place until the caller
  // removes the folder.
  return inst;
}

}  // namespace qor::testing
