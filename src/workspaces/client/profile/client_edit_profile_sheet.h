#pragma once

#include <QCoroTask>
#include <QWidget>

class NetAvatar;
class PrimaryButton;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// "Modifica Profilo": the client's name, bio (at most 150 characters) and picture. The picture
// is picked, cropped square and uploaded on its own; the name and bio are saved by "Salva".
class ClientEditProfileSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBioMax = 150;
    explicit ClientEditProfileSheet(ProviderContainer& ref, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* bioField() const { return m_bio; }
    QLabel* bioCounter() const { return m_counter; }
    QWidget* avatar() const { return m_avatarBox; }
    PrimaryButton* saveButton() const { return m_save; }
    bool isUploading() const { return m_uploading; }
    bool isSaving() const { return m_saving; }

    QCoro::Task<> saveProfile();
    QCoro::Task<> changeProfilePicture();

Q_SIGNALS:
    void saveEnded(bool ok);
    void pictureEnded(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepBioShort();
    void showAvatar();
    void closeSheet();

    ProviderContainer& m_ref;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_bio = nullptr;
    QLabel* m_counter = nullptr;
    QWidget* m_avatarBox = nullptr;
    class QStackedLayout* m_avatarStack = nullptr;
    NetAvatar* m_avatar = nullptr;
    PrimaryButton* m_save = nullptr;
    bool m_uploading = false;
    bool m_saving = false;
};

// Opens the sheet over context; the client's data set is read again when it closes, however.
QCoro::Task<> showClientEditProfile(QWidget* context, ProviderContainer& ref);

// The upload name of a cropped picture: the picked name with the crop's own extension ("photo.png"
// gives "photo.jpg"), "profile.jpg" without a usable name.
QString croppedPictureName(const QString& picked);
