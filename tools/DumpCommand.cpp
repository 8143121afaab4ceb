// The dump command: reads each file as the Postoffice does and prints the message model.
#include "DumpCommand.h"

#include "JsonWriter.h"
#include "MessageJson.h"
#include "mime/msExceptions.h"
#include "mime/msmsg.h"

namespace {
// Writes one JSON line for the file and returns whether loading raised nothing; the model's fields
// are written in both cases, with whatever the message holds at that point.
bool DumpFile(const std::string& file, std::ostream& out)
{
    TmsMessage message;
    JsonWriter json;
    // The "error" key is opened before loading, so its value, null or a class and message object,
    // comes right after it and ahead of the model's fields.
    json.BeginObject().Key("file").String(file).Key("error");
    bool ok = true;
    try {
        message.LoadFromFile(file);
        json.Null();
    } catch (const Exception& error) {
        ok = false;
        json.BeginObject().Key("class").String(error.ClassName()).Key("message").String(error.Message()).EndObject();
    } catch (const std::exception& error) {
        ok = false;
        json.BeginObject().Key("class").String("Exception").Key("message").String(error.what()).EndObject();
    }
    WriteMessageFields(json, message);
    json.EndObject();
    out << json.Text() << '\n';
    return ok;
}
}  // namespace

// A file that fails does not stop the others; one failure is enough to make the result 1.
int RunDump(const std::vector<std::string>& files, std::ostream& out)
{
    int result = 0;
    for (const std::string& file : files)
        if (!DumpFile(file, out))
            result = 1;
    out.flush();
    return result;
}
