// The main form: its components, the label job (FormCreate) and the report's event handlers.
#pragma once

#include <string>
#include <string_view>

#include "app/Application.h"
#include "uri/Uri.h"

namespace quenlap {

// Unit-level texts: set from the launch link, read by the label server exchange.
extern std::string LabelId;
extern std::string ServerHost;
extern std::string ServerPort;
extern std::string TemplateDocument;

// The values a launch link such as lbl://srv:81/123/label.fr3?userid=jdoe&copies=2 gives.
struct LaunchLink {
  std::string ServerHost;
  std::string ServerPort;
  std::string TemplateDocument;
  std::string LabelId;
  std::string userid;
  std::string CopiesText = "1";
};

// Never fails: any text, the empty one included, yields values; a later step rejects what it
// cannot use.
uri::UriParts SplitLaunchLink(std::string_view link);
LaunchLink ReadLaunchLink(const uri::UriParts& parts);
LaunchLink ReadLaunchLink(std::string_view link);

class TForm1 {
 public:
  // Creating the form runs the whole label job. A failure of the job leaves the constructor as an
  // exception carrying the message to show.
  explicit TForm1(app::Application& application);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  void FormCreate(TForm1* Sender);

  const std::string Caption = "UnitMain";
  std::string userid;

 private:
  app::Application& Application;
};

}  // namespace quenlap
