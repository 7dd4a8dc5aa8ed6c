#include "UnitMain.h"

#include <deque>

#include "app/Texts.h"
#include "http/HttpClient.h"
#include "layouts/Layouts.h"
#include "print/Print.h"
#include "rtl/FileStream.h"
#include "rtl/StrUtils.h"
#include "uri/Uri.h"

namespace quenlap {

std::string LabelId;
std::string ServerHost;
std::string ServerPort;
std::string TemplateDocument;

namespace {

// The label server keeps its templates and records under one path.
const std::string kLabelPath = "/morvik/tools/label/";

// Far above any real label's template or record; a server that sends without end fills neither
// the disk nor memory.
const http::BodyLimit kTemplateLimit{16 * 1024 * 1024, "The label template"};
const http::BodyLimit kRecordLimit{1024 * 1024, "The label record"};

std::string ExeFolder(const std::string& exeName) {
  return exeName.substr(0, exeName.rfind('/'));
}

// The label server as the link names it.
std::string ServerName() {
  const std::string host = uri::HostInAddress(ServerHost);
  return ServerPort.empty() ? host : host + ":" + ServerPort;
}

// The label server's address, before the label path.
std::string ServerAddress() {
  return "http://" + uri::HostInAddress(ServerHost) + ":" + ServerPort;
}

// A step on the template, by its document name when the link gives one.
std::string TemplateStep(const char* withName, const char* withoutName) {
  return TemplateDocument.empty() ? app::Tr(withoutName)
                                  : app::Fill(app::Tr(withName), {{"template", TemplateDocument}});
}

// A step on the record, by its label id when the job has one (a preview reads a file instead).
std::string RecordStep(const char* withId, const char* withoutId) {
  return LabelId.empty() ? app::Tr(withoutId) : app::Fill(app::Tr(withId), {{"id", LabelId}});
}

}  // namespace

uri::UriParts SplitLaunchLink(std::string_view link) {
  // The scheme is the caller's business: the first "lbl" becomes "http" wherever it stands.
  return uri::SplitUri(rtl::ReplaceFirst(link, "lbl", "http"));
}

LaunchLink ReadLaunchLink(std::string_view link) {
  return ReadLaunchLink(SplitLaunchLink(link));
}

LaunchLink ReadLaunchLink(const uri::UriParts& parts) {
  LaunchLink values;
  // Keys are found by the word they contain, in any case; only the lower-case "key=" is removed.
  std::string_view params = parts.Params;
  while (!params.empty()) {
    const std::size_t amp = params.find('&');
    const std::string item = uri::UrlDecode(rtl::ReplaceAll(params.substr(0, amp), "+", " "));
    if (rtl::ContainsText(item, "userid")) values.userid = rtl::ReplaceAll(item, "userid=", "");
    if (rtl::ContainsText(item, "copies")) values.CopiesText = rtl::ReplaceAll(item, "copies=", "");
    params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
  }
  values.LabelId = rtl::ReplaceAll(parts.Path, "/", "");
  values.ServerPort = parts.Port;
  values.ServerHost = parts.Host;
  values.TemplateDocument = parts.Document;
  return values;
}

rtl::TDateTime StudyDateToDate(std::string_view text) {
  const std::uint16_t day = static_cast<std::uint16_t>(rtl::StrToInt(rtl::Copy(text, 9, 2)));
  const std::uint16_t month = static_cast<std::uint16_t>(rtl::StrToInt(rtl::Copy(text, 6, 2)));
  const std::uint16_t year = static_cast<std::uint16_t>(rtl::StrToInt(rtl::Copy(text, 1, 4)));
  return rtl::EncodeDate(year, month, day);
}

TForm1::TForm1(app::Application& application, print::PrintUi& printUi, Creation creation)
    : Application(application),
      printUi_(printUi),
      frxReport1_OLD(engineUi_, {&FR1}, report::FormatSettings::FromSystem()),
      frxReport1(engineUi_, {&FR1}, frxReport1_OLD.Settings()) {
  for (report::Engine* report : {&frxReport1_OLD, &frxReport1}) {
    report->SetTextMeasurer(&textMeasurer_);
    report->OnGetValue = [this](const std::string& VarName, report::Value& Value) {
      frxReport1_OLDGetValue(VarName, Value);
    };
    report->OnAfterPrintReport = [this](report::Engine& Sender) {
      frxReport1_OLDAfterPrintReport(Sender);
    };
  }
  // The layouts stored with the form; loading a template replaces the printing report's.
  frxReport1.LoadFromBytes(layouts::SmallLayout());
  frxReport1_OLD.LoadFromBytes(layouts::LargeLayout());
  if (creation == Creation::RunJob) FormCreate(this);
}

void TForm1::EngineUi::ShowMessage(const std::string& text) {
  application_.ui().ShowMessage(application_.Title(), text, application_.Step());
}

std::optional<std::string> TForm1::EngineUi::AskPassword() {
  return application_.ui().AskPassword(application_.Title(),
                                       app::Tr("The label template is protected. Password:"));
}

void TForm1::frxReport1_OLDGetValue(const std::string& /*VarName*/, report::Value& Value) {
  Value = report::Value::Text("0000");
}

void TForm1::frxReport1_OLDAfterPrintReport(report::Engine& /*Sender*/) {
  // The form is hidden already; what is left is to end the process once the job returns.
  Application.Terminate();
}

void TForm1::FormCreate(TForm1* /*Sender*/) {
  // Declared in the reverse order of their release: the template file first, then the HTTP
  // client, then the link parser, on every path.
  Application.SetStep(app::Tr("While reading the launch link."));
  const uri::UriParts IdURI = SplitLaunchLink(Application.ParamStr(1));
  const LaunchLink link = ReadLaunchLink(IdURI);
  ServerHost = link.ServerHost;
  ServerPort = link.ServerPort;
  TemplateDocument = link.TemplateDocument;
  LabelId = link.LabelId;
  userid = link.userid;
  const std::string CopiesText = link.CopiesText;

  http::HttpClient IdHTTP;
  const std::string templateAddress = ServerAddress() + kLabelPath + TemplateDocument;
  Application.SetStep(TemplateStep(app::N_("While saving the label template {template} beside "
                                           "the program."),
                                   app::N_("While saving the label template beside the program.")));
  rtl::FileStream TemplateStream =
      rtl::FileStream::Create(ExeFolder(Application.ExeName()) + "/" + TemplateDocument);
  Application.SetStep(
      // Translators: a second line under an error message. {server} is the label server as the
      // link names it, such as labels.clinic:81.
      app::Fill(app::Tr("While downloading the label template {template} from {server}."),
                {{"template", TemplateDocument}, {"server", ServerName()}}));
  IdHTTP.Get(
      templateAddress, [&](std::string_view bytes) { TemplateStream.Write(bytes); },
      kTemplateLimit);
  TemplateStream.Commit();
  TemplateStream.Rewind();

  const std::string recordAddress = ServerAddress() + kLabelPath +
                                    "?userid=" + uri::PercentEncode(userid) +
                                    "&id=" + uri::PercentEncode(LabelId);
  const std::string templateBytes = TemplateStream.ReadToEnd();
  // An inherited template's parents lie beside it on the server, and are kept beside it here
  // under the same rules, each held until the job ends.
  std::deque<rtl::FileStream> ParentStreams;
  frxReport1.LoadParent = [&](const std::string& name) -> report::ParentFile {
    // Its own file: the engine names the circle.
    if (name == TemplateDocument) return {templateBytes, ""};
    const std::string loading = Application.Step();
    Application.SetStep(app::Fill(app::Tr("While saving the parent template {template} beside "
                                          "the program."),
                                  {{"template", name}}));
    rtl::FileStream& stream = ParentStreams.emplace_back(
        rtl::FileStream::Create(ExeFolder(Application.ExeName()) + "/" + name));
    Application.SetStep(
        // Translators: a second line under an error message. {template} is the file name of a
        // template another one is based on; {server} as in the label template's line.
        app::Fill(app::Tr("While downloading the parent template {template} from {server}."),
                  {{"template", name}, {"server", ServerName()}}));
    IdHTTP.Get(
        ServerAddress() + kLabelPath + uri::PercentEncode(name),
        [&](std::string_view bytes) { stream.Write(bytes); }, kTemplateLimit);
    stream.Commit();
    stream.Rewind();
    Application.SetStep(loading);
    return {stream.ReadToEnd(), ""};
  };
  // A template that did not load never fails the job: the engine has told the person why, and
  // the job goes on with the empty report to the dialog and the after-print event, as the
  // engine's own load does.
  static_cast<void>(PrepareLabel(
      templateBytes,
      [&] {
        Application.SetStep(
            LabelId.empty()
                ? app::Fill(app::Tr("While fetching the label record from {server}."),
                            {{"server", ServerName()}})
                : app::Fill(app::Tr("While fetching the label record {id} from {server}."),
                            {{"id", LabelId}, {"server", ServerName()}}));
        return IdHTTP.Get(recordAddress, kRecordLimit);
      },
      CopiesText));
  frxReport1.LoadParent = nullptr;
  frxReport1.Options().showDialog = true;
  Application.SetStep(app::Tr("While printing the label."));
  // The job's name in the print queue and the progress window.
  // Translators: {id} is the label's number, such as 1001.
  printed_ = print::Print(frxReport1, printUi_, app::Fill(app::Tr("label {id}"), {{"id", LabelId}}),
                          "label-" + LabelId + ".pdf");
}

bool TForm1::PrepareLabel(std::string_view templateBytes,
                          const std::function<std::string()>& fetchRecordBody,
                          const std::string& CopiesText) {
  Application.SetStep(TemplateStep(app::N_("While loading the label template {template}."),
                                   app::N_("While loading the label template.")));
  const bool loaded = frxReport1.LoadFromBytes(templateBytes);
  const std::string body = fetchRecordBody();
  Application.SetStep(RecordStep(app::N_("While reading the label record {id}."),
                                 app::N_("While reading the label record.")));
  const json::Record record = json::Record::ParseString(body);
  CheckPatientNames(record);
  FillLabelRecordTable(record);

  frxReport1.AddDataSet(FR1);
  Application.SetStep(app::Tr("While reading the number of copies in the link."));
  frxReport1.Options().copies = rtl::StrToInt(CopiesText);
  Application.SetStep(app::Tr("While preparing the label."));
  frxReport1.PrepareReport();
  frxReport1.PrepareReport();
  return loaded;
}

void TForm1::CheckPatientNames(const json::Record& record) {
  // A label without the patient's name must not reach a study: stop before anything prints.
  if (record.GetAsString("pat_firstname") == "null") {
    throw json::RecordError("The label record has no first name for the patient.");
  }
  if (record.GetAsString("pat_lastname").empty()) {
    throw json::RecordError("The label record has no last name for the patient.");
  }
}

void TForm1::FillLabelRecordTable(const json::Record& record) {
  kbmMemTable1.SetActive(true);
  kbmMemTable1.DeleteTable();
  kbmMemTable1.Open();
  kbmMemTable1.Append();
  kbmMemTable1.FieldByName("LNAME").SetAsString(record.GetAsString("pat_lastname"));
  kbmMemTable1.FieldByName("FNAME").SetAsString(record.GetAsString("pat_firstname"));
  kbmMemTable1.FieldByName("AGE").SetAsString(record.GetAsString("age"));
  const std::string reading = Application.Step();
  Application.SetStep(RecordStep(app::N_("While reading the study date of the label record {id}."),
                                 app::N_("While reading the study date of the label record.")));
  kbmMemTable1.FieldByName("DOCDATE").SetAsDateTime(
      StudyDateToDate(record.GetAsString("study_date")));
  Application.SetStep(reading);
  if (record.GetAsString("usr_firstname") == "null") {
    kbmMemTable1.FieldByName("ID_MEDREF").SetAsString("");
  } else {
    kbmMemTable1.FieldByName("ID_MEDREF")
        .SetAsString(rtl::Trim(record.GetAsString("usr_firstname") + " " +
                               record.GetAsString("usr_lastname")));
  }
  kbmMemTable1.FieldByName("DESCRIPTION").SetAsString(record.GetAsString("proc_desc"));
  kbmMemTable1.FieldByName("ID_DOCUMENT").SetAsString(record.GetAsString("rep_euid"));
  kbmMemTable1.FieldByName("MEDRECNO").SetAsString(record.GetAsString("pat_iuid"));
  kbmMemTable1.FieldByName("MODALIDAD").SetAsString(record.GetAsString("rep_modality"));
  kbmMemTable1.Post();
}

}  // namespace quenlap
