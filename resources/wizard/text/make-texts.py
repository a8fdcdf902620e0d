#!/usr/bin/env python3
"""Writes the licence agreements (RTF, code page 1251) and the product
descriptions (Windows-1251 text, CR LF) of the installer. The outputs are
committed beside this script; run it again after changing a text:
    python3 resources/wizard/text/make-texts.py resources/wizard/text
"""
import sys, os

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))

def rtf_escape(s):
    r = []
    for ch in s:
        if ch in '\\{}':
            r.append('\\' + ch)
        elif ord(ch) < 128:
            r.append(ch)
        else:
            b = ch.encode('cp1251')
            r.append(''.join("\\'%02x" % x for x in b))
    return ''.join(r)

EN = {
 'title': 'TELVORIA PDF VIEWER 4.0 - END USER LICENSE AGREEMENT',
 'intro': 'Please read this agreement carefully before you install or use the software. '
          'By pressing the Accept button, installing, copying or otherwise using Telvoria PDF Viewer '
          '(the "Software") you agree to be bound by the terms below. If you do not agree, press '
          'Cancel and do not install the Software.',
 'sections': [
  ('Definitions', [
   '"Telvoria" means Telvoria Software, the author and owner of the Software.',
   '"You" means the person or the organisation that installs or uses the Software.',
   '"Documents" means the files that you open, view or print with the Software.']),
  ('Grant of licence', [
   'Telvoria grants you a non-exclusive, non-transferable licence to install the Software on any number of computers that you own or control.',
   'You may use the Software at home, at school and at work, free of charge, for viewing and printing Documents.',
   'You may make copies of the installer for backup purposes and to install the Software on your own computers.']),
  ('Restrictions', [
   'You may not sell, rent, lease or sublicense the Software or any part of it.',
   'You may not reverse engineer, decompile or disassemble the Software, except where the law expressly permits it in spite of this restriction.',
   'You may not remove or change any notice of authorship, trademark or licence contained in the Software.',
   'You may not distribute the Software as part of another product without written permission from Telvoria.']),
  ('Ownership', [
   'The Software is licensed, not sold. Telvoria keeps every right, title and interest in the Software, including all copies of it.',
   'The Documents remain yours. The Software does not send your Documents or their contents anywhere.']),
  ('Updates', [
   'Telvoria may publish updates of the Software. An update may come with its own terms; if it does not, this agreement applies to it.',
   'The Software does not update itself without asking you first.']),
  ('Privacy', [
   'The Software collects no personal data. The language you choose during installation is stored on your computer only.',
   'The website shortcut that the installer creates opens the Telvoria website only when you choose to open it.']),
  ('No warranty', [
   'THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING THE WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE.',
   'Telvoria does not warrant that the Software is free of errors or that it will display every Document correctly.']),
  ('Limitation of liability', [
   'IN NO EVENT SHALL TELVORIA BE LIABLE FOR ANY DAMAGES, INCLUDING LOSS OF DATA, LOSS OF PROFITS OR INTERRUPTION OF BUSINESS, ARISING FROM THE USE OF OR THE INABILITY TO USE THE SOFTWARE.',
   'Where the law does not allow the exclusion of liability, the liability of Telvoria is limited to the amount you paid for the Software.']),
  ('Termination', [
   'This agreement is effective until it is terminated. It ends automatically if you fail to comply with any of its terms.',
   'When the agreement ends you must stop using the Software and remove all copies of it from your computers.']),
  ('General', [
   'This agreement is the entire agreement between you and Telvoria about the Software.',
   'If any part of this agreement is found invalid, the other parts remain in force.',
   'Questions about this agreement may be sent to Telvoria through the contact page of its website.']),
 ],
 'end': 'Copyright (c) Telvoria Software. All rights reserved.',
}

RU = {
 'title': 'TELVORIA PDF VIEWER 4.0 - ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ С КОНЕЧНЫМ ПОЛЬЗОВАТЕЛЕМ',
 'intro': 'Внимательно прочитайте это соглашение перед установкой или использованием программы. '
          'Нажимая кнопку «Принимаю», устанавливая, копируя или иным образом используя Telvoria PDF Viewer '
          '(далее «Программа»), вы соглашаетесь с приведёнными ниже условиями. Если вы не согласны, '
          'нажмите «Отмена» и не устанавливайте Программу.',
 'sections': [
  ('Определения', [
   '«Telvoria» означает компанию Telvoria Software, автора и правообладателя Программы.',
   '«Вы» означает лицо или организацию, которые устанавливают или используют Программу.',
   '«Документы» означает файлы, которые вы открываете, просматриваете или печатаете с помощью Программы.']),
  ('Предоставление лицензии', [
   'Telvoria предоставляет вам неисключительную лицензию без права передачи на установку Программы на любое число компьютеров, которыми вы владеете или управляете.',
   'Вы можете бесплатно использовать Программу дома, в учебном заведении и на работе для просмотра и печати Документов.',
   'Вы можете делать копии установщика для резервного хранения и для установки Программы на свои компьютеры.']),
  ('Ограничения', [
   'Вы не можете продавать, сдавать в аренду или сублицензировать Программу или любую её часть.',
   'Вы не можете декомпилировать, дизассемблировать или иным образом исследовать устройство Программы, кроме случаев, прямо разрешённых законом.',
   'Вы не можете удалять или изменять сведения об авторстве, товарных знаках или лицензии, содержащиеся в Программе.',
   'Вы не можете распространять Программу в составе другого продукта без письменного разрешения Telvoria.']),
  ('Права собственности', [
   'Программа предоставляется по лицензии, а не продаётся. Все права на Программу и её копии сохраняются за Telvoria.',
   'Документы остаются вашими. Программа никуда не передаёт ваши Документы и их содержимое.']),
  ('Обновления', [
   'Telvoria может выпускать обновления Программы. Обновление может сопровождаться собственными условиями; если их нет, к нему применяется настоящее соглашение.',
   'Программа не обновляется без вашего согласия.']),
  ('Конфиденциальность', [
   'Программа не собирает персональные данные. Язык, выбранный при установке, хранится только на вашем компьютере.',
   'Ярлык веб-сайта, создаваемый установщиком, открывает сайт Telvoria только по вашему выбору.']),
  ('Отказ от гарантий', [
   'ПРОГРАММА ПРЕДОСТАВЛЯЕТСЯ «КАК ЕСТЬ», БЕЗ КАКИХ-ЛИБО ГАРАНТИЙ, ЯВНЫХ ИЛИ ПОДРАЗУМЕВАЕМЫХ, ВКЛЮЧАЯ ГАРАНТИИ ПРИГОДНОСТИ ДЛЯ ПРОДАЖИ И ДЛЯ КОНКРЕТНОЙ ЦЕЛИ.',
   'Telvoria не гарантирует, что Программа не содержит ошибок или что она правильно отобразит любой Документ.']),
  ('Ограничение ответственности', [
   'НИ ПРИ КАКИХ ОБСТОЯТЕЛЬСТВАХ TELVORIA НЕ НЕСЁТ ОТВЕТСТВЕННОСТИ ЗА УЩЕРБ, ВКЛЮЧАЯ ПОТЕРЮ ДАННЫХ, УПУЩЕННУЮ ВЫГОДУ ИЛИ ПЕРЕРЫВ В РАБОТЕ, ВОЗНИКШИЙ ИЗ-ЗА ИСПОЛЬЗОВАНИЯ ИЛИ НЕВОЗМОЖНОСТИ ИСПОЛЬЗОВАНИЯ ПРОГРАММЫ.',
   'Если закон не допускает исключения ответственности, ответственность Telvoria ограничена суммой, уплаченной вами за Программу.']),
  ('Прекращение действия', [
   'Соглашение действует до его прекращения. Оно прекращается автоматически, если вы нарушите любое из его условий.',
   'После прекращения соглашения вы должны прекратить использование Программы и удалить все её копии со своих компьютеров.']),
  ('Общие положения', [
   'Настоящее соглашение является полным соглашением между вами и Telvoria в отношении Программы.',
   'Если какая-либо часть соглашения будет признана недействительной, остальные части сохраняют силу.',
   'Вопросы о соглашении можно направить Telvoria через страницу контактов её веб-сайта.']),
 ],
 'end': '© Telvoria Software. Все права защищены.',
}

def licence(t):
    out = [r'{\rtf1\ansi\ansicpg1251\deff0\deflang1049\deflangfe1049',
           r'{\fonttbl{\f0\fswiss\fcharset204 Arial;}{\f1\froman\fcharset204 Times New Roman;}}',
           r'{\colortbl ;\red31\green56\blue100;\red64\green64\blue64;}',
           r'\viewkind4\uc1\pard\qc\sb120\sa240\cf1\b\f0\fs28 ' + rtf_escape(t['title']) + r'\b0\par',
           r'\pard\qj\sa200\cf2\f1\fs20 ' + rtf_escape(t['intro']) + r'\par']
    for i, (head, paras) in enumerate(t['sections'], 1):
        out.append(r'\pard\sb240\sa120\cf1\b\f0\fs22 %d. %s\b0\par' % (i, rtf_escape(head)))
        for j, p in enumerate(paras, 1):
            out.append(r'\pard\qj\fi-426\li426\sa120\cf2\f1\fs20 %d.%d.\tab %s\par' % (i, j, rtf_escape(p)))
    out.append(r'\pard\qc\sb240\cf1\i\f0\fs18 ' + rtf_escape(t['end']) + r'\i0\par')
    out.append('}')
    return ('\r\n'.join(out) + '\r\n').encode('ascii')

DESC_EN = [
 'Telvoria PDF Viewer v4.0',
 '-' * 19,
 '',
 'Telvoria PDF Viewer is a small and fast program for viewing and printing',
 'PDF documents. It opens large files in a moment, finds text, shows',
 'bookmarks and thumbnails, and prints pages exactly as they were made.',
 '',
 'Minimum system requirements:',
 '  Windows XP, Vista, 7, 8 or 8.1',
 '  Processor 1 GHz, 512 MB of memory',
 '  60 MB of free disk space',
 '',
 'Recommended system requirements:',
 '  Windows 7 or later',
 '  Processor 2 GHz, 2 GB of memory',
 '  200 MB of free disk space',
]
DESC_RU = [
 'Telvoria PDF Viewer v4.0',
 '-' * 19,
 '',
 'Telvoria PDF Viewer - небольшая и быстрая программа для просмотра и печати',
 'документов PDF. Она мгновенно открывает большие файлы, ищет текст, показывает',
 'закладки и миниатюры страниц и печатает страницы точно так, как они созданы.',
 '',
 'Минимальные системные требования:',
 '  Windows XP, Vista, 7, 8 или 8.1',
 '  Процессор 1 ГГц, 512 МБ памяти',
 '  60 МБ свободного места на диске',
 '',
 'Рекомендуемые системные требования:',
 '  Windows 7 или новее',
 '  Процессор 2 ГГц, 2 ГБ памяти',
 '  200 МБ свободного места на диске',
]

def write(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)

write('EN_LIS.rtf', licence(EN))
write('RU_LIS.rtf', licence(RU))
write('DESC_EN.txt', ('\r\n'.join(DESC_EN) + '\r\n').encode('cp1251'))
write('DESC_RU.txt', ('\r\n'.join(DESC_RU) + '\r\n').encode('cp1251'))
