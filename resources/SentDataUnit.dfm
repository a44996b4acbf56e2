object Form1: TForm1
  Left = 0
  Top = 0
  BorderStyle = bsToolWindow
  Caption = 'Создание отчета об ошибке'
  ClientHeight = 507
  ClientWidth = 307
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 8
    Top = -1
    Width = 283
    Height = 39
    Caption = 
      'С помощью данного окна вы можете создать отчет об '#13#10'ошибке, кот' +
      'орый потом нужно будет отослать в '#13#10'ООО "Ралтекс" на адрес suppo' +
      'rt@raltex.example'
  end
  object Label3: TLabel
    Left = 8
    Top = 68
    Width = 293
    Height = 52
    Caption = 
      '1. С начала опишите проблему(обязательно указать '#13#10'дату, время ' +
      'ошибки, при каких действиях она возникла,'#13#10'если ошибка при отпу' +
      'ске ГСМ, то указать вид оплаты,'#13#10'тип включения ТРК и т.д.)'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlue
    Font.Height = -11
    Font.Name = 'Tahoma'
    Font.Style = []
    ParentFont = False
  end
  object Label4: TLabel
    Left = 8
    Top = 215
    Width = 237
    Height = 13
    Caption = '2. Укажите информацию для разбора ошибки:'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlue
    Font.Height = -11
    Font.Name = 'Tahoma'
    Font.Style = []
    ParentFont = False
  end
  object SpeedButton1: TSpeedButton
    Left = 265
    Top = 432
    Width = 23
    Height = 22
    Caption = '...'
    OnClick = SpeedButton1Click
  end
  object Label7: TLabel
    Left = 8
    Top = 40
    Width = 294
    Height = 26
    Caption = 
      'Перед созданием отчета желательно закрыть смену или '#13#10'хотябы д' +
      'ождаться, пока все колонки освободятся!!!!'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clMaroon
    Font.Height = -11
    Font.Name = 'Tahoma'
    Font.Style = [fsItalic]
    ParentFont = False
  end
  object GroupBox1: TGroupBox
    Left = 8
    Top = 227
    Width = 289
    Height = 68
    Caption = 'Тип создаваемого отчета'
    TabOrder = 0
    object Label2: TLabel
      Left = 108
      Top = 12
      Width = 179
      Height = 52
      Caption = 
        'Самый большой объем данных'#13#10'передает логи, БД, конфигурацию'#13#10'По' +
        'зволяет указать необходимые'#13#10'данные для передачи'
    end
    object Bevel1: TBevel
      Left = 105
      Top = 16
      Width = 6
      Height = 48
      Shape = bsLeftLine
    end
    object Bevel2: TBevel
      Left = 106
      Top = 36
      Width = 178
      Height = 4
      Shape = bsBottomLine
    end
    object rbAll: TRadioButton
      Left = 10
      Top = 18
      Width = 92
      Height = 17
      Caption = 'Полный отчет'
      TabOrder = 0
      OnClick = rbAllClick
    end
    object rbManual: TRadioButton
      Left = 10
      Top = 41
      Width = 86
      Height = 17
      Caption = 'Ручной'
      Checked = True
      TabOrder = 1
      TabStop = True
      OnClick = rbAllClick
    end
  end
  object Memo1: TMemo
    Left = 8
    Top = 120
    Width = 289
    Height = 96
    Lines.Strings = (
      'Дата и время:'
      'Описание:'
      ' '
      ' ')
    ScrollBars = ssVertical
    TabOrder = 1
  end
  object GroupBox2: TGroupBox
    Left = 8
    Top = 296
    Width = 289
    Height = 126
    Caption = 'Настройка ручного отчета'
    TabOrder = 2
    object cbDB: TCheckBox
      Left = 8
      Top = 13
      Width = 129
      Height = 17
      Caption = 'База данных по ГСМ'
      TabOrder = 0
    end
    object cbDBTov: TCheckBox
      Left = 8
      Top = 30
      Width = 153
      Height = 17
      Caption = 'База данных по товарам'
      TabOrder = 1
    end
    object cbConfig: TCheckBox
      Left = 8
      Top = 47
      Width = 153
      Height = 17
      Caption = 'Конфигурация'
      TabOrder = 5
    end
    object cbLog: TCheckBox
      Left = 8
      Top = 64
      Width = 193
      Height = 17
      Caption = 'Логи (журнал событий) полность'
      TabOrder = 2
    end
    object cbFilList: TCheckBox
      Left = 8
      Top = 83
      Width = 129
      Height = 17
      Caption = 'Список файлов'
      TabOrder = 3
    end
    object cbReestr: TCheckBox
      Left = 8
      Top = 103
      Width = 97
      Height = 17
      Caption = 'Реестр'
      TabOrder = 4
    end
  end
  object BitBtn1: TBitBtn
    Left = 94
    Top = 474
    Width = 98
    Height = 28
    Anchors = [akRight, akBottom]
    Caption = 'Создать'
    TabOrder = 3
    OnClick = BitBtn1Click
    Kind = bkOK
  end
  object BitBtn2: TBitBtn
    Left = 199
    Top = 474
    Width = 99
    Height = 28
    Anchors = [akRight, akBottom]
    Caption = 'Отменить'
    TabOrder = 4
    Kind = bkCancel
  end
  object Edit1: TEdit
    Left = 29
    Top = 444
    Width = 236
    Height = 21
    TabOrder = 5
  end
  object cbFile: TCheckBox
    Left = 16
    Top = 426
    Width = 174
    Height = 17
    Caption = 'Прикрепить указанный файл:'
    TabOrder = 6
  end
  object GroupBox3: TGroupBox
    Left = 8
    Top = 297
    Width = 291
    Height = 170
    Caption = 'Прогресс выполнения'
    TabOrder = 7
    Visible = False
    object g1: TGauge
      Left = 10
      Top = 41
      Width = 270
      Height = 27
      Progress = 0
      MaxValue = 1000
    end
    object Label5: TLabel
      Left = 15
      Top = 26
      Width = 122
      Height = 13
      Caption = 'Общий ход выполнения'
    end
    object Label6: TLabel
      Left = 3
      Top = 74
      Width = 277
      Height = 57
      Alignment = taCenter
      AutoSize = False
      Caption = 'Выполняется длительная '#13#10'операция'#13#10'Пожалуйста ждите...'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clBlue
      Font.Height = -16
      Font.Name = 'Tahoma'
      Font.Style = [fsBold]
      ParentFont = False
    end
  end
  object od1: TOpenDialog
    Options = [ofHideReadOnly, ofNoChangeDir, ofEnableSizing]
    Left = 232
    Top = 8
  end
  object sd1: TSaveDialog
    DefaultExt = '7z'
    FileName = 'ErrorReport'
    Options = [ofHideReadOnly, ofNoChangeDir, ofEnableSizing]
    Title = 'Выберите файл для сохранения отчета об ошибке'
    Left = 264
    Top = 8
  end
  object Timer1: TTimer
    Interval = 500
    OnTimer = Timer1Timer
    Left = 200
    Top = 8
  end
end
